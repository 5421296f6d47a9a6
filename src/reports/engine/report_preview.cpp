/*
 * Shows a prepared report one page at a time in a dialog. The report is either a finished one the
 * dialog owns, or one a ReportPreparation is still making, which a zero-interval timer advances by
 * kRowsAtATime rows per turn of the event loop. showProgress keeps the page box, the state label
 * and the buttons in step with the pages made so far. Print and both PDF actions pass through
 * refusedAsIncomplete, so they act only on a complete report. Printing turns the print dialog's
 * range and copies into a list of sheets for paintAll, and per-section PDFs go only into an
 * existing writable folder, asking before any same-named file is replaced.
 */
#include "reports/engine/report_preview.h"

#include "core/clock.h"
#include "reports/engine/report_output.h"
#include "ui/guard.h"
#include "ui/seams.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

// One page, painted when it is shown.
class ReportPageView : public QWidget {
public:
    // The report is held by reference, so it must outlive the view: the dialog hands it either its
    // own copy or the preparation's report, which keeps growing while the view shows it.
    ReportPageView(const PreparedReport &report, QWidget *parent) : QWidget(parent), report_(report) {
        setAccessibleName("Страница отчета");
    }
    // The 0-based page painted; showPage sets it, clamped to the pages shown so far.
    int page = 0;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        // The page is scaled to the widget's whole rectangle, whose size layoutPage fixes from the
        // zoom.
        paintPage(painter, report_, page, QRectF(rect()));
    }

private:
    const PreparedReport &report_;
};

namespace {
// Rows made between two turns of the event loop: small enough to keep the window responsive.
constexpr qint64 kRowsAtATime = 400;
} // namespace

ReportPreview::ReportPreview(PreparedReport report, const QString &title, QWidget *parent)
    : QDialog(parent), own_(std::move(report)) {
    // report_ is pointed at own_ only after the move into own_, so it refers to the dialog's copy.
    report_ = &own_;
    build(title);
}

ReportPreview::ReportPreview(std::unique_ptr<ReportPreparation> preparation, const QString &title,
                             QWidget *parent)
    : QDialog(parent), preparation_(std::move(preparation)) {
    // This report grows as step runs. The timer fires on every idle turn of the event loop and is
    // stopped once prepareMore answers false; it is not started at all when the preparation is
    // already complete.
    report_ = &preparation_->report();
    build(title);
    work_ = new QTimer(this);
    work_->setInterval(0);
    connect(work_, &QTimer::timeout, this, [this] {
        if (!prepareMore())
            work_->stop();
    });
    if (!complete())
        work_->start();
}

ReportPreview::~ReportPreview() = default;

int ReportPreview::shownPages() const {
    // At least 1, so the page box's range 1..n stays valid before any page exists. While
    // preparation runs, madePages holds back the last page and any page still waiting for its page
    // count: with 5 pages made and none waiting, 4 are shown.
    return std::max(1, preparation_ ? preparation_->madePages() : report_->pageCount());
}

bool ReportPreview::prepareMore() {
    if (complete() || stopped_)
        return false;
    // failed turns false only once step has returned normally, so any step ended early inside
    // runGuarded counts as a failed read.
    bool failed = true;
    // A failed read ends the preview with its message: a part of a report is never left
    // looking like the whole.
    runGuarded([&] {
        preparation_->step(kRowsAtATime);
        failed = false;
    });
    if (failed) {
        // The pages read so far stay, said to be a part: the user has seen the message.
        stopped_ = true;
        failed_ = true;
        showProgress();
        return false;
    }
    showProgress();
    return !complete();
}

// Has no effect on a complete report; work_ is null for a report that came finished, hence the
// check.
void ReportPreview::stop() {
    if (complete())
        return;
    stopped_ = true;
    if (work_)
        work_->stop();
    showProgress();
}

void ReportPreview::showProgress() {
    const int pages = shownPages();
    PageBox->setMaximum(pages);
    pageCount_->setText(QString("из %1").arg(pages));
    // The stop button is hidden once there is nothing left to stop, whether the report is
    // complete, stopped or failed.
    StopButton->setVisible(!complete() && !stopped_);
    if (complete())
        StateLabel->clear();
    else if (failed_)
        StateLabel->setText(QStringLiteral("Отчет неполный: данные не дочитаны из-за ошибки"));
    else if (stopped_)
        StateLabel->setText(QStringLiteral("Отчет неполный: подготовка остановлена"));
    else
        StateLabel->setText(QStringLiteral("Отчет готовится…"));
    PrintButton->setEnabled(complete());
    PdfButton->setEnabled(complete());
    PdfEachButton->setEnabled(complete());
}

// Answers true, after showing why, while the report is incomplete; the message names the cause, in
// the same order of checks as the state label.
bool ReportPreview::refusedAsIncomplete() {
    if (complete())
        return false;
    showError(
        failed_ ? QStringLiteral(
                      "Отчет неполный: данные не дочитаны из-за ошибки. Печать и PDF только полного отчета.")
        : stopped_
            ? QStringLiteral("Отчет неполный: подготовка остановлена. Печать и PDF только полного отчета.")
            : QStringLiteral("Отчет еще готовится. Печать и PDF станут доступны, когда он будет готов."),
        QStringLiteral("Ошибка"));
    return true;
}

void ReportPreview::build(const QString &title) {
    setObjectName("ReportPreview");
    setWindowTitle(title.trimmed().isEmpty() ? QStringLiteral("Просмотр") : title.trimmed());
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    PrintButton = new QPushButton("Печать", this);
    PdfButton = new QPushButton("Сохранить PDF", this);
    PdfEachButton = new QPushButton("PDF по листкам…", this);
    // Only a sectioned report offers one PDF per section.
    PdfEachButton->setVisible(report_->sectioned);
    auto *pageLabel = new QLabel("Страница", this);
    PageBox = new QSpinBox(this);
    PageBox->setRange(1, shownPages());
    pageLabel->setBuddy(PageBox);
    pageCount_ = new QLabel(QString("из %1").arg(shownPages()), this);
    auto *zoomLabel = new QLabel("Масштаб", this);
    ZoomBox = new QComboBox(this);
    // Item data 0 stands for fitting the width; every other item holds its percent.
    ZoomBox->addItem("По ширине", 0);
    for (int z : {50, 75, 100, 150, 200})
        ZoomBox->addItem(QString("%1%").arg(z), z);
    zoomLabel->setBuddy(ZoomBox);
    CloseButton = new QPushButton("Закрыть", this);
    StopButton = new QPushButton("Остановить", this);
    StateLabel = new QLabel(this);
    // No button becomes the dialog's default, so Enter in the page box neither prints nor closes.
    for (QPushButton *b : {PrintButton, PdfButton, PdfEachButton, CloseButton, StopButton})
        b->setAutoDefault(false);
    bar->addWidget(PrintButton);
    bar->addWidget(PdfButton);
    bar->addWidget(PdfEachButton);
    bar->addSpacing(20);
    bar->addWidget(pageLabel);
    bar->addWidget(PageBox);
    bar->addWidget(pageCount_);
    bar->addSpacing(20);
    bar->addWidget(zoomLabel);
    bar->addWidget(ZoomBox);
    bar->addSpacing(20);
    bar->addWidget(StateLabel);
    bar->addWidget(StopButton);
    bar->addStretch(1);
    bar->addWidget(CloseButton);
    layout->addLayout(bar);
    scroll_ = new QScrollArea(this);
    scroll_->setBackgroundRole(QPalette::Dark);
    scroll_->setAlignment(Qt::AlignHCenter);
    view_ = new ReportPageView(*report_, scroll_);
    scroll_->setWidget(view_);
    // Fitting the width follows the visible area, whenever it changes size.
    scroll_->viewport()->installEventFilter(this);
    layout->addWidget(scroll_, 1);

    connect(PrintButton, &QPushButton::clicked, this, guarded([this] { print(); }));
    connect(PdfButton, &QPushButton::clicked, this, guarded([this] { askAndSavePdf(); }));
    connect(PdfEachButton, &QPushButton::clicked, this, guarded([this] { askAndSavePdfPerSection(); }));
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(StopButton, &QPushButton::clicked, this, [this] { stop(); });
    // The box counts pages from 1, showPage from 0.
    connect(PageBox, &QSpinBox::valueChanged, this, [this](int p) { showPage(p - 1); });
    connect(ZoomBox, &QComboBox::currentIndexChanged, this,
            [this](int i) { setZoom(ZoomBox->itemData(i).toInt()); });
    resize(1000, 800);
    setWindowState(Qt::WindowMaximized);
    layoutPage();
    showProgress();
}

int ReportPreview::currentPage() const {
    return view_->page;
}

void ReportPreview::showPage(int page) {
    // When the clamp changes the value, setValue emits valueChanged and calls showPage once more
    // with the same page, where the check then ends the recursion.
    view_->page = std::clamp(page, 0, shownPages() - 1);
    if (PageBox->value() != view_->page + 1)
        PageBox->setValue(view_->page + 1);
    scroll_->verticalScrollBar()->setValue(0);
    view_->update();
}

void ReportPreview::setZoom(int percent) {
    zoom_ = percent;
    layoutPage();
}

void ReportPreview::resizeEvent(QResizeEvent *e) {
    QDialog::resizeEvent(e);
    layoutPage();
}

bool ReportPreview::eventFilter(QObject *watched, QEvent *e) {
    // Only the fit-width zoom depends on the viewport's size.
    if (watched == scroll_->viewport() && e->type() == QEvent::Resize && zoom_ == 0)
        layoutPage();
    return QDialog::eventFilter(watched, e);
}

// Fixes the page widget's size from the paper's proportions. Fit width uses the viewport's width
// less 2, at least 200 px. Otherwise the paper's real width is used: A4 portrait at 96 dpi and
// 100% gives 210 / 25.4 * 96 ≈ 793 px wide and 793 * 297 / 210 ≈ 1121 px high.
void ReportPreview::layoutPage() {
    const QSizeF pageMm = report_->pageMm;
    const double ratio = pageMm.height() / pageMm.width();
    int width;
    if (zoom_ == 0)
        width = std::max(200, scroll_->viewport()->width() - 2);
    else
        width = int(pageMm.width() / 25.4 * logicalDpiX() * zoom_ / 100.0);
    view_->setFixedSize(width, int(width * ratio));
    view_->update();
}

void ReportPreview::print() {
    if (refusedAsIncomplete())
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setFromTo(1, report_->pageCount());
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, report_->pageCount());
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, true);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // "Current page" becomes a one-page range of the page shown, counted from 1.
    if (printer.printRange() == QPrinter::CurrentPage)
        printer.setFromTo(currentPage() + 1, currentPage() + 1);
    printReport(*report_, printer);
}

void printReport(const PreparedReport &report, QPrinter &printer) {
    const bool range =
        printer.printRange() == QPrinter::PageRange || printer.printRange() == QPrinter::CurrentPage;
    // A printer that makes copies itself gets each sheet once; otherwise the sheets are repeated
    // copyCount times.
    const int copies = printer.supportsMultipleCopies() ? 1 : printer.copyCount();
    // Outside a chosen range, 0..0 asks for every page. Three pages, two copies, collated, give
    // sheets 0 1 2 0 1 2.
    const QVector<int> sheets = pagesToPrint(report.pageCount(), range ? printer.fromPage() : 0,
                                             range ? printer.toPage() : 0, copies, printer.collateCopies());
    if (sheets.isEmpty())
        return;
    paintAll(report, printer, sheets);
}

bool ReportPreview::savePdf(const QString &path) {
    if (refusedAsIncomplete())
        return false;
    // The window title becomes the title in the PDF's properties.
    if (saveReportPdf(*report_, path, {}, windowTitle()))
        return true;
    showError(QStringLiteral("Не удалось записать файл %1").arg(QDir::toNativeSeparators(path)));
    return false;
}

void ReportPreview::askAndSavePdf() {
    if (refusedAsIncomplete())
        return;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString path = QFileDialog::getSaveFileName(this, "Сохранить PDF",
                                                      folder + "/" + windowTitle() + ".pdf", "PDF (*.pdf)");
    if (!path.isEmpty())
        savePdf(path);
}

bool ReportPreview::savePdfPerSection(const QString &chosen) {
    if (refusedAsIncomplete())
        return false;
    // Pay statements are personal data: written only into a folder the clerk chose, that exists,
    // and never over files of the same names without asking.
    const QFileInfo place(chosen);
    // A root folder, one that does not exist or one that cannot be written is refused before
    // anything is written.
    if (chosen.isEmpty() || !place.isDir() || place.isRoot() || !place.isWritable()) {
        showError(QStringLiteral("Папка %1 не найдена или недоступна для записи: выберите существующую папку "
                                 "(не корень диска). Листки не записаны.")
                      .arg(QDir::toNativeSeparators(chosen)),
                  QStringLiteral("PDF по листкам"));
        return false;
    }
    QString folder = place.absoluteFilePath();
    int present = 0;
    // Counts the section file names already present in the folder, so the user is asked only when
    // something would be replaced.
    for (const QString &name : sectionPdfNames(*report_))
        present += QFileInfo::exists(QDir(folder).filePath(name)) ? 1 : 0;
    if (present > 0) {
        const int choice = askChoice(
            QStringLiteral("В папке %1 уже есть файлы листков с такими же именами: %2. "
                           "Заменить их?")
                .arg(QDir::toNativeSeparators(folder))
                .arg(present),
            QStringLiteral("PDF по листкам"),
            {QStringLiteral("Заменить"), QStringLiteral("Записать в новую папку"), QStringLiteral("Отмена")});
        // Choices are 0 Replace, 1 New folder and 2 Cancel; a negative answer means the question
        // was closed without a choice.
        if (choice == 2 || choice < 0)
            return false;
        if (choice == 1) {
            // The new folder is named after the current time; when that name is taken, " (2)", "
            // (3)" and so on are tried until one is free.
            const QString base = QStringLiteral("Листки %1").arg(now().toString("yyyy-MM-dd HH-mm-ss"));
            QString fresh = QDir(folder).filePath(base);
            for (int k = 2; QFileInfo::exists(fresh); ++k)
                fresh = QDir(folder).filePath(base + QStringLiteral(" (%1)").arg(k));
            if (!QDir().mkpath(fresh)) {
                showError(QStringLiteral("Не удалось создать папку %1.").arg(QDir::toNativeSeparators(fresh)),
                          QStringLiteral("PDF по листкам"));
                return false;
            }
            folder = fresh;
        }
    }
    QProgressDialog progress(QStringLiteral("Запись PDF…"), QStringLiteral("Остановить"), 0,
                             int(report_->sections.size()), this);
    progress.setWindowTitle(QStringLiteral("PDF по листкам"));
    progress.setWindowModality(Qt::WindowModal);
    // The progress window appears only when the writing lasts longer than 300 ms.
    progress.setMinimumDuration(300);
    bool stopped = false;
    int written = 0;
    const QString failure = saveSectionPdfs(*report_, folder, [&](int done, int total) {
        written = done;
        progress.setLabelText(QStringLiteral("Записано файлов: %1 из %2").arg(done).arg(total));
        progress.setValue(done);
        // Processing events lets the Stop button be clicked between files; answering false makes
        // saveSectionPdfs stop before the next file.
        QCoreApplication::processEvents();
        stopped = progress.wasCanceled();
        return !stopped;
    });
    progress.reset();
    if (!failure.isEmpty()) {
        showError(failure);
        return false;
    }
    const QString said = QStringLiteral("Записано %1 файлов в папку %2%3")
                             .arg(written)
                             .arg(QDir::toNativeSeparators(folder))
                             .arg(stopped ? QStringLiteral(" (остановлено до конца)") : QStringLiteral("."));
    if (askChoice(said, QStringLiteral("PDF по листкам"),
                  {QStringLiteral("Открыть папку"), QStringLiteral("OK")}) == 0)
        openFolder(folder);
    // Answers false when stopped partway, even though some files were written.
    return !stopped;
}

void ReportPreview::askAndSavePdfPerSection() {
    if (refusedAsIncomplete())
        return;
    const QString folder = QFileDialog::getExistingDirectory(
        this, "Папка для PDF по листкам",
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    if (!folder.isEmpty())
        savePdfPerSection(folder);
}

void previewReport(std::unique_ptr<ReportPreparation> preparation, const QString &title) {
    ReportPreview preview(std::move(preparation), title);
    // The preview lives on the stack for as long as the modal dialog runs, so a preparation handed
    // to it ends with it.
    showModal(&preview);
}

void previewReport(const PreparedReport &report, const QString &title) {
    ReportPreview preview(report, title);
    showModal(&preview);
}
