/*
 * Turns a prepared report into printed sheets or PDF files. pagesToPrint orders the 0-based page
 * indices for a print dialog's range, copies and collation. paintAll draws a list of pages onto
 * any paged device. saveReportPdf writes one PDF through a save file that appears only when
 * complete. saveSectionPdfs writes one such file per section, under names made safe and unique by
 * sectionFileName and sectionPdfNames.
 */
#include "reports/engine/report_output.h"

#include "reports/engine/report_painting.h"

#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSet>

// Takes a 1-based range and returns 0-based indices. With 3 pages, a range of 2 to 0 and 2 copies,
// collated gives 1,2,1,2 and uncollated gives 1,1,2,2. A first page beyond the last gives nothing.
QVector<int> pagesToPrint(int pageCount, int first, int last, int copies, bool collate) {
    if (first <= 0 && last <= 0) {
        first = 1;
        last = pageCount;
    }
    first = std::max(first, 1);
    // A last page of 0 or less means the end. Any last page is capped at the page count.
    last = std::min(last <= 0 ? pageCount : last, pageCount);
    copies = std::max(copies, 1);
    QVector<int> sheets;
    if (collate) {
        for (int c = 0; c < copies; ++c)
            for (int p = first; p <= last; ++p)
                sheets << p - 1;
    } else {
        for (int p = first; p <= last; ++p)
            for (int c = 0; c < copies; ++c)
                sheets << p - 1;
    }
    return sheets;
}

void paintAll(const PreparedReport &report, QPagedPaintDevice &device, const QVector<int> &pages) {
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                     report.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0)));
    QVector<int> sheets = pages;
    if (sheets.isEmpty())
        for (int p = 0; p < report.pageCount(); ++p)
            sheets << p;
    QPainter painter(&device);
    for (int i = 0; i < sheets.size(); ++i) {
        const int p = sheets[i];
        // The device begins with one page, so a new page comes only before the second sheet and
        // those after it.
        if (i > 0)
            device.newPage();
        const QRectF page = painter.viewport();
        // The full viewport width is used, with the height taken from the report's page
        // proportions, so the page is not stretched.
        paintPage(painter, report, p,
                  QRectF(0, 0, page.width(), page.width() * report.pageMm.height() / report.pageMm.width()));
    }
}

bool saveReportPdf(const PreparedReport &report, const QString &path, const QVector<int> &pages,
                   const QString &title) {
    // Written beside the final name and renamed when whole: a failure leaves no half a file there.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    {
        // The writer lives in its own scope so that it finishes the PDF before the size check and
        // the commit.
        QPdfWriter writer(&file);
        writer.setResolution(300);
        // The program as the creator, and the heading as the title a PDF reader shows.
        writer.setCreator(QStringLiteral("Piecework (Сдельная работа)"));
        if (!title.isEmpty())
            writer.setTitle(title);
        paintAll(report, writer, pages);
    }
    // Without a commit, QSaveFile discards its temporary file.
    return file.size() > 0 && file.commit();
}

QString sectionFileName(const QString &title) {
    // Whitespace is collapsed, characters that file names refuse and control characters become
    // '_', and leading dots are removed. The result is cut to 120 characters before ".pdf".
    QString name = title.simplified();
    static const QString kRefused = QStringLiteral("/\\:*?\"<>|");
    for (QChar &c : name)
        if (kRefused.contains(c) || c.unicode() < 32)
            c = '_';
    while (name.startsWith('.'))
        name.remove(0, 1);
    if (name.isEmpty())
        name = QStringLiteral("без имени");
    return name.left(120) + QStringLiteral(".pdf");
}

QStringList sectionPdfNames(const PreparedReport &report) {
    QStringList names;
    QSet<QString> used;
    for (const ReportSection &section : report.sections) {
        QString name = sectionFileName(section.title);
        // Two sections of one title (never expected) must not overwrite each other.
        for (int k = 2; used.contains(name); ++k)
            name = sectionFileName(section.title + QStringLiteral(" (%1)").arg(k));
        used.insert(name);
        names << name;
    }
    return names;
}

QString saveSectionPdfs(const PreparedReport &report, const QString &folder,
                        const std::function<bool(int done, int total)> &progress) {
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return QStringLiteral("Папка %1 не найдена.").arg(QDir::toNativeSeparators(folder));
    const int total = int(report.sections.size());
    const QStringList names = sectionPdfNames(report);
    for (int i = 0; i < total; ++i) {
        // Progress is reported before each file. Returning false stops with an empty result, and
        // files already written stay.
        if (progress && !progress(i, total))
            return {};
        const ReportSection &section = report.sections[i];
        const QString &name = names[i];
        QVector<int> pages;
        for (int p = 0; p < section.pageCount; ++p)
            pages << section.firstPage + p;
        const QString path = dir.filePath(name);
        // On failure i is the number of files already written, since files 0 to i-1 succeeded.
        if (!saveReportPdf(report, path, pages, section.title))
            return QStringLiteral("Не удалось записать файл %1 в папку %2. Проверьте, что папка доступна "
                                  "для записи и на диске есть место. Записано файлов: %3 из %4.")
                .arg(name, QDir::toNativeSeparators(folder))
                .arg(i)
                .arg(total);
    }
    // A final call with done equal to total marks completion.
    if (progress)
        progress(total, total);
    return {};
}
