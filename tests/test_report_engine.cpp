// The report engine: expressions and masks, bands and groups with their sums, pages with their
// header and footer, a report with no rows, the PDF with real text, and the preview. The rows are
// held in memory: the engine is tried without a database or the rest of the program.
#include "core/db_error.h"
#include "reports/engine/expression.h"
#include "reports/engine/report_engine.h"
#include "reports/engine/report_preview.h"
#include "support/memory_rows.h"
#include "ui/guard.h"
#include "ui/seams.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The messages the engine's errors reach, kept instead of shown.
struct KeptMessages : seams::Messages {
    QStringList shown;
    void error(const QString &text, const QString &) override { shown << text; }
    bool yesNo(const QString &, const QString &) override { return false; }
};
} // namespace

class ReportEngineTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    KeptMessages messages;

    // Rows of a group g, a name and an amount, as the reports' statements give them.
    static MemoryRows groupRows(QVector<QVariantList> rows) {
        return MemoryRows({"g", "name", "amount#"}, std::move(rows));
    }
    // n = 1..count: group G, 'строка n', amount n; or the group that groupOf names.
    static MemoryRows numberedRows(int count, const std::function<QString(int)> &groupOf = {}) {
        return MemoryRows::numbered({"g", "name", "amount#"}, count, [&](int n) {
            return QVariantList{groupOf ? groupOf(n) : QStringLiteral("G"), QString("строка %1").arg(n),
                                QString::number(n)};
        });
    }

    static ReportLayout groupedLayout() {
        ReportLayout l;
        l.name = "test";
        l.reportHeader.height = 8;
        l.reportHeader.items << label("Заголовок", QRectF(0, 0, 190, 8), 10, true);
        l.pageHeader.height = 5;
        l.pageHeader.items << label("Шапка страницы", QRectF(0, 0, 100, 5));
        ReportGroup g;
        g.expression = "q.g";
        g.header.height = 5;
        g.header.items << field("g", QRectF(0, 0, 50, 5), 10, true);
        g.footer.height = 5;
        g.footer.items << field("sum(amount)", QRectF(100, 0, 30, 5), 9, true, Qt::AlignCenter, "#0.00")
                       << field("'последняя: ' + name", QRectF(0, 0, 80, 5));
        l.groups << g;
        l.detail.height = 5;
        l.detail.items << field("name", QRectF(0, 0, 50, 5)) << field("amount", QRectF(100, 0, 30, 5));
        l.reportFooter.height = 6;
        l.reportFooter.frame = FrameAll;
        l.reportFooter.items << label("Итого:", QRectF(0, 0, 40, 6), 11, true)
                             << field("sum(amount)", QRectF(100, 0, 30, 6), 11, true, Qt::AlignCenter,
                                      "#0.00");
        l.pageFooter.height = 5;
        l.pageFooter.items << field("'Страница ' + STR(PAGENUMBER)", QRectF(150, 0, 40, 5));
        return l;
    }
    static PreparedReport prepareOn(MemoryRows rows, const ReportLayout &layout) {
        return prepareReport(layout, rows);
    }
    static QString pdfText(const QString &path) {
        QProcess p;
        p.start("pdftotext", {"-layout", path, "-"});
        p.waitForFinished();
        return QString::fromUtf8(p.readAllStandardOutput());
    }

private slots:
    void initTestCase();
    void expressions_data();
    void expressions();
    void badExpressionIsReported();
    void numericFieldTexts_data();
    void numericFieldTexts();
    void masks_data();
    void masks();
    void groupsAndSums();
    void pagesRepeatTheirHeader();
    void groupEndingAtThePageBreak();
    void noRows();
    void pdfHoldsTheSamePages();
    void preview();
    void groupHeaderKeepsItsFirstRow();
    void footersKeepTheirLastLines_data();
    void footersKeepTheirLastLines();
    void lineBeforeTheFooterWhenItHasSomethingToSay();
    void textsFitTheirCells_data();
    void textsFitTheirCells();
    void printsTheChosenPagesAndCopies();
    void reportErrorsShowTheirText();
    void previewWhileThePagesAreMade();
    void groupsOfTheirOwnPages();
    void pageCountsWaitForTheirGroupsEnd();
    void sectionFileNames_data();
    void sectionFileNames();
    void aPdfPerSection();
};

void ReportEngineTest::initTestCase() {
    QVERIFY(dir.isValid());
    seams::setMessages(&messages);
}

void ReportEngineTest::expressions_data() {
    QTest::addColumn<QString>("expression");
    QTest::addColumn<int>("color");
    QTest::addColumn<QString>("result");
    const QString colour = "if(color>0,if(color=1,' (грунт)',' (RAL: '+STR(color)+')'),' ')";
    QTest::newRow("primer") << colour << 1 << " (грунт)";
    QTest::newRow("colour number") << colour << 1013 << " (RAL: 1013)";
    QTest::newRow("no colour") << colour << 0 << " ";
    QTest::newRow("arithmetic and precedence") << "1+2*3-4/2" << 0 << "5";
    QTest::newRow("field with the query's name") << "t_Report.color + 1" << 7 << "8";
    QTest::newRow("upper-case IF, comparison") << "IF(color<>0,'да','нет')" << 0 << "нет";
    QTest::newRow("texts joined") << "'a' + 'b' + STR(2.5)" << 0 << "ab2.5";
    QTest::newRow("division by zero is 0") << "10/color" << 0 << "0";
    QTest::newRow("apostrophe in a text") << "'О''Нил'" << 0 << "О'Нил";
    // Money's rounding: half away from zero on the decimal a binary number stands for.
    QTest::newRow("ROUND of a binary half") << "ROUND(2.675, 2)" << 0 << "2.68";
    QTest::newRow("ROUND below zero") << "ROUND(0 - 1.005, 2)" << 0 << "-1.01";
    QTest::newRow("ROUND to whole") << "ROUND(color / 2, 0)" << 7 << "4";
}

void ReportEngineTest::expressions() {
    QFETCH(QString, expression);
    QFETCH(int, color);
    QFETCH(QString, result);
    ReportContext ctx;
    ctx.field = [color](const QString &name) {
        return name == "color" ? ReportValue::of(double(color)) : ReportValue::of(QString("?"));
    };
    QCOMPARE(ReportExpression(expression).evaluate(ctx).toText(), result);
}

void ReportEngineTest::badExpressionIsReported() {
    bool thrown = false;
    try {
        ReportExpression("IF(1,2");
    } catch (const ReportError &e) {
        thrown = e.text.contains("IF(1,2");
    }
    QVERIFY(thrown);
}

void ReportEngineTest::masks_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 20.6 << "#0"
                           << "21";
    QTest::newRow("half up, not to even") << 1234.5 << "#0"
                                          << "1235";
    QTest::newRow("two decimals of a binary 2.675") << 2.675 << "#0.00"
                                                    << "2.68";
    QTest::newRow("money divided by 1.2") << 147.75 / 1.2 << "#0.00"
                                          << "123.13";
    QTest::newRow("three decimals") << 3.0 << "#0.000"
                                    << "3.000";
    QTest::newRow("optional third decimal unused") << 2.5 << "#0.00#"
                                                   << "2.50";
    QTest::newRow("optional third decimal used") << 2.505 << "#0.00#"
                                                 << "2.505";
    QTest::newRow("no negative zero") << -0.001 << "#0.00"
                                      << "0.00";
    QTest::newRow("unmasked") << 7.0 << ""
                              << "7";
    // Unmasked: 15 significant digits, no exponent, no trailing zeros, whatever the form of the
    // double (a decimal read from the database, a sum that drifted in binary, a very big or small one).
    QTest::newRow("unmasked price") << 24.3125 << ""
                                    << "24.3125";
    QTest::newRow("unmasked binary drift") << 0.1 + 0.2 << ""
                                           << "0.3";
    QTest::newRow("unmasked negative") << -1500.25 << ""
                                       << "-1500.25";
    QTest::newRow("unmasked negative zero") << -0.0 << ""
                                            << "0";
    QTest::newRow("unmasked big") << 1e20 << ""
                                  << "100000000000000000000";
    QTest::newRow("unmasked small") << 0.000012 << ""
                                    << "0.000012";
    QTest::newRow("unmasked 17 digits") << 123456789.12345678 << ""
                                        << "123456789.123457";
}

void ReportEngineTest::masks() {
    QFETCH(double, value);
    QFETCH(QString, mask);
    QFETCH(QString, text);
    QCOMPARE(formatReportNumber(value, mask), text);
}

void ReportEngineTest::groupsAndSums() {
    const PreparedReport r =
        prepareOn(groupRows({{"A", "x", "1.5"}, {"A", "y", "2.5"}, {"B", "z", "4"}}), groupedLayout());
    QCOMPARE(r.pageCount(), 1);
    // Each group's footer sums its own rows and shows its last row; the report footer sums all.
    QCOMPARE(r.texts(0),
             (QStringList{"Шапка страницы", "Заголовок", "A", "x", "1.5", "y", "2.5", "4.00", "последняя: y",
                          "B", "z", "4", "4.00", "последняя: z", "Итого:", "8.00", "Страница 1"}));
}

void ReportEngineTest::pagesRepeatTheirHeader() {
    const PreparedReport r = prepareOn(numberedRows(120), groupedLayout());
    // 297 - 20 mm of margins, less the page footer and header: 51 rows a page.
    QCOMPARE(r.pageCount(), 3);
    for (int p = 0; p < 3; ++p) {
        const QStringList texts = r.texts(p);
        QCOMPARE(texts.first(), "Шапка страницы");
        QCOMPARE(texts.last(), QString("Страница %1").arg(p + 1));
        for (int i = 0; i < r.pages[p].size(); ++i)
            QVERIFY(r.item(p, i).mm.bottom() <= 297 - 10 + 0.001);
    }
    QVERIFY(r.texts(2).contains("7260.00")); // 1 + ... + 120
}

void ReportEngineTest::groupEndingAtThePageBreak() {
    // Page header 10..15, title 15..22, group header 22..27, then 50 rows and the footer end
    // exactly at 282, where the page footer begins: the next group starts a new page.
    ReportLayout layout = groupedLayout();
    layout.reportHeader.height = 7;
    const PreparedReport r =
        prepareOn(numberedRows(51, [](int n) { return QString(n <= 50 ? "A" : "B"); }), layout);
    QCOMPARE(r.pageCount(), 2);
    const QStringList first = r.texts(0), second = r.texts(1);
    QCOMPARE(first.mid(first.size() - 3), (QStringList{"1275.00", "последняя: строка 50", "Страница 1"}));
    QCOMPARE(second.mid(0, 3), (QStringList{"Шапка страницы", "B", "строка 51"}));
    QCOMPARE(second.mid(second.size() - 5),
             (QStringList{"51.00", "последняя: строка 51", "Итого:", "1326.00", "Страница 2"}));
}

void ReportEngineTest::noRows() {
    const PreparedReport r = prepareOn(groupRows({}), groupedLayout());
    QCOMPARE(r.pageCount(), 1);
    QCOMPARE(r.texts(0), (QStringList{"Шапка страницы", "Заголовок", "Итого:", "0.00", "Страница 1"}));
}

void ReportEngineTest::pdfHoldsTheSamePages() {
    const PreparedReport r = prepareOn(numberedRows(120), groupedLayout());
    const QString path = dir.filePath("report.pdf");
    QVERIFY(saveReportPdf(r, path));
    const QString text = pdfText(path);
    QVERIFY2(text.contains("Заголовок") && text.contains("строка 120") && text.contains("7260.00") &&
                 text.contains("Страница 3"),
             qPrintable(text.left(400)));
    QCOMPARE(text.count("Шапка страницы"), 3);
    QCOMPARE(text.count('\f'), 3); // one form feed a page
    QVERIFY(!saveReportPdf(r, dir.filePath("no/such/folder/report.pdf")));
}

void ReportEngineTest::preview() {
    const PreparedReport r = prepareOn(numberedRows(120), groupedLayout());
    ReportPreview preview(r, "   Отчет ");
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    QCOMPARE(preview.windowTitle(), "Отчет");
    QVERIFY(preview.windowState() & Qt::WindowMaximized);
    QCOMPARE(preview.PageBox->maximum(), 3);
    preview.PageBox->setValue(2);
    QCOMPARE(preview.currentPage(), 1);
    preview.ZoomBox->setCurrentIndex(3); // 100%
    const QString path = dir.filePath("preview.pdf");
    QVERIFY(preview.savePdf(path));
    QVERIFY(pdfText(path).contains("строка 60"));
    preview.close();
}

void ReportEngineTest::groupHeaderKeepsItsFirstRow() {
    // 297 - 2 * 10 margin - 5 page footer - 5 page header = 267 mm of bands. The title (8), the
    // first group's header (5) and its 49 rows (245) leave 9 mm: room for the next group's header
    // (5), not for its first row as well.
    ReportLayout l = groupedLayout();
    l.groups[0].footer.height = 0;
    const PreparedReport r =
        prepareOn(numberedRows(50, [](int n) { return QString(n <= 49 ? "A" : "B"); }), l);
    QCOMPARE(r.pageCount(), 2);
    QVERIFY(!r.texts(0).contains("B"));
    QCOMPARE(r.texts(1).mid(1, 2), (QStringList{"B", "строка 50"}));
}

// The title, the group's header and 50 rows end at 277 mm, 5 mm above the page footer: a footer of
// 10 mm does not fit below them. It takes the group's last lines with it to the next page, as
// many as the group keeps (no further back than the last line that began a group).
void ReportEngineTest::footersKeepTheirLastLines_data() {
    QTest::addColumn<int>("keep");
    QTest::addColumn<bool>("inner"); // an inner group whose second value begins with the last row
    QTest::addColumn<int>("stayed"); // the last row left on the first page
    QTest::addColumn<QStringList>("secondPage");
    const QStringList head{"Шапка страницы", "G"}, tail{"1275.00", "последняя: строка 50"};
    QTest::newRow("alone without keeping") << 0 << false << 50 << head + tail;
    QTest::newRow("two lines with it")
        << 2 << false << 48 << head + QStringList{"строка 49", "49", "строка 50", "50"} + tail;
    // The inner group's two headers take the room of two rows: 48 rows end where 50 did. The last
    // row begins the inner group's second value: it goes over with its header, which is not
    // repeated above it, and the row before it stays.
    QTest::newRow("no further than a header")
        << 3 << true << 47
        << QStringList{"Шапка страницы", "G", "G-2", "строка 48", "48", "1176.00", "последняя: строка 48"};
}

void ReportEngineTest::footersKeepTheirLastLines() {
    QFETCH(int, keep);
    QFETCH(bool, inner);
    QFETCH(int, stayed);
    QFETCH(QStringList, secondPage);
    ReportLayout layout = groupedLayout();
    layout.reportHeader.height = 7;
    layout.groups[0].footer.height = 10;
    layout.groups[0].repeatsOnEachPage = true;
    layout.groups[0].keepLinesWithFooter = keep;
    if (inner) {
        ReportGroup g;
        g.expression = "g + IF(amount>=48,'-2','-1')";
        g.header.height = 5;
        g.header.items << field(g.expression, QRectF(0, 0, 50, 5));
        g.repeatsOnEachPage = true;
        layout.groups << g;
    }
    const PreparedReport r = prepareOn(numberedRows(inner ? 48 : 50), layout);
    QCOMPARE(r.pageCount(), 2);
    const QStringList second = r.texts(1);
    QCOMPARE(second.mid(0, second.size() - 3), secondPage);
    // The first page ends with the lines that stayed.
    const QStringList first = r.texts(0);
    QCOMPARE(first.at(first.size() - 3), QString("строка %1").arg(stayed));
    QCOMPARE(first.last(), "Страница 1");
    for (int i = 0; i < r.pages[1].size(); ++i)
        QVERIFY(r.item(1, i).mm.bottom() <= 287.001);
}

// A line printed only when its condition holds, here one that sums as the footer does: a group
// whose lines in kopecks add up to its rounded exact sum has none.
void ReportEngineTest::lineBeforeTheFooterWhenItHasSomethingToSay() {
    ReportLayout layout = groupedLayout();
    ReportBand &note = layout.groups[0].beforeFooter;
    note.height = 5;
    note.printWhen = "ROUND(sum(amount),2) - sum(ROUND(amount,2)) <> 0";
    note.items << label("Округление:", QRectF(0, 0, 40, 5))
               << field("ROUND(sum(amount),2) - sum(ROUND(amount,2))", QRectF(100, 0, 30, 5), 9, false,
                        Qt::AlignCenter, "#0.00");
    const PreparedReport r = prepareOn(
        groupRows({{"A", "x", "0.004"}, {"A", "y", "0.004"}, {"B", "z", "0.005"}, {"B", "w", "1"}}), layout);
    QCOMPARE(r.texts(0), (QStringList{"Шапка страницы",
                                      "Заголовок",
                                      "A",
                                      "x",
                                      "0.004",
                                      "y",
                                      "0.004",
                                      "Округление:",
                                      "0.01",
                                      "0.01",
                                      "последняя: y",
                                      "B",
                                      "z",
                                      "0.005",
                                      "w",
                                      "1",
                                      "1.01",
                                      "последняя: w",
                                      "Итого:",
                                      "1.01",
                                      "Страница 1"}));
}

void ReportEngineTest::textsFitTheirCells_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("widthMm");
    QTest::addColumn<bool>("smaller");
    QTest::addColumn<bool>("whole");
    QTest::newRow("fits as it is") << "Резка" << 40.0 << false << true;
    QTest::newRow("a little too wide: smaller") << "ПОКРАСКА ПОРОШКОВАЯ" << 36.0 << true << true;
    QTest::newRow("heading in its column") << "Сумма без р/к (р.)" << 28.0 << true << true;
    QTest::newRow("far too wide: ellipsis")
        << QString("Очень длинное наименование изделия ").repeated(3) << 30.0 << true << false;
}

void ReportEngineTest::textsFitTheirCells() {
    QFETCH(QString, text);
    QFETCH(double, widthMm);
    QFETCH(bool, smaller);
    QFETCH(bool, whole);
    const FittedText fit = fitText(text, 9, true, widthMm);
    QCOMPARE(fit.pt < 9, smaller);
    QVERIFY(fit.pt >= 6);
    QCOMPARE(fit.text == text, whole);
    if (!whole)
        QVERIFY(fit.text.endsWith(QChar(0x2026)));

    // On paper: the whole text reaches the PDF, centred in a cell narrower than the text at 9 pt.
    ReportLayout l;
    l.name = "fit";
    l.detail.height = 5;
    l.detail.items << field("name", QRectF(20, 0, widthMm, 5), 9, true, Qt::AlignCenter);
    MemoryRows rows({"name"}, {{text}});
    const QString path = dir.filePath("fit.pdf");
    QVERIFY(saveReportPdf(prepareReport(l, rows), path));
    const QString printed = pdfText(path).simplified();
    QVERIFY2(printed.contains(fit.text.simplified()), qPrintable(printed));
}

void ReportEngineTest::printsTheChosenPagesAndCopies() {
    QCOMPARE(pagesToPrint(5, 0, 0, 1, true), (QVector<int>{0, 1, 2, 3, 4}));
    QCOMPARE(pagesToPrint(5, 2, 3, 2, true), (QVector<int>{1, 2, 1, 2}));
    QCOMPARE(pagesToPrint(5, 2, 3, 2, false), (QVector<int>{1, 1, 2, 2}));
    QCOMPARE(pagesToPrint(3, 2, 9, 1, true), (QVector<int>{1, 2}));
    // Pages 2-3 of three, twice, to a PDF printer: four sheets, the second page first.
    const PreparedReport r = prepareOn(numberedRows(120), groupedLayout());
    QCOMPARE(r.pageCount(), 3);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString path = dir.filePath("printed.pdf");
    printer.setOutputFileName(path);
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(2, 3);
    printer.setCopyCount(2);
    printer.setCollateCopies(true);
    printReport(r, printer);
    const QString text = pdfText(path);
    QCOMPARE(text.count('\f'), 4);
    QVERIFY(!text.contains("Страница 1"));
    QCOMPARE(text.count("Страница 2"), 2);
    QVERIFY(text.indexOf("Страница 2") < text.indexOf("Страница 3"));
}

void ReportEngineTest::reportErrorsShowTheirText() {
    messages.shown.clear();
    runGuarded([] { ReportExpression("IF(1,2"); });
    QCOMPARE(messages.shown.size(), 1);
    QVERIFY2(messages.shown[0].contains("IF(1,2"), qPrintable(messages.shown[0]));
}

void ReportEngineTest::previewWhileThePagesAreMade() {
    auto preparation = [this](int rows) {
        auto read = std::make_unique<MemoryRows>(numberedRows(rows));
        auto p = std::make_unique<ReportPreparation>(groupedLayout(), std::move(read));
        // As the reports window does: the preview opens once the first page is made.
        p->makeFirstPage();
        return p;
    };
    messages.shown.clear();
    ReportPreview partial(preparation(20000), "Отчет");
    QVERIFY(!partial.complete());
    QVERIFY(partial.shownPages() >= 1);
    QVERIFY(!partial.StopButton->isHidden());
    QVERIFY(partial.StateLabel->text().contains("готовится"));
    // Print and PDF wait for the whole report.
    QVERIFY(!partial.PdfButton->isEnabled());
    QVERIFY(!partial.savePdf(dir.filePath("partial.pdf")));
    QCOMPARE(messages.shown.size(), 1);
    // The page count grows while the user reads; stopping keeps the pages and says so.
    const int before = partial.shownPages();
    partial.prepareMore();
    partial.prepareMore();
    QVERIFY(partial.shownPages() > before);
    partial.stop();
    QVERIFY(partial.stopped() && !partial.complete());
    QVERIFY(partial.StateLabel->text().contains("неполный"));
    QVERIFY(partial.StopButton->isHidden());
    QVERIFY(!partial.savePdf(dir.filePath("partial.pdf")));
    QCOMPARE(messages.shown.size(), 2);
    QVERIFY(!partial.prepareMore());

    // Shown, the rest are made between events, and the whole report prints.
    ReportPreview whole(preparation(3000), "Отчет");
    whole.show();
    QTRY_VERIFY_WITH_TIMEOUT(whole.complete(), 20000);
    QCOMPARE(whole.shownPages(), whole.report().pageCount());
    QVERIFY(whole.StateLabel->text().isEmpty());
    QVERIFY(whole.PdfButton->isEnabled());
    const QString path = dir.filePath("whole.pdf");
    QVERIFY(whole.savePdf(path));
    QVERIFY(pdfText(path).contains("строка 3000"));
    whole.close();

    // A read that fails midway (a lost server): the message, and the pages made stay, marked as a
    // part; nothing prints.
    struct FailingRows : MemoryRows {
        explicit FailingRows(MemoryRows rows) : MemoryRows(std::move(rows)) {}
        int left = 5000;
        bool next() override {
            if (--left < 0)
                throw DbError(kConnectionLostReadMessage, true);
            return MemoryRows::next();
        }
    };
    auto failing = std::make_unique<FailingRows>(numberedRows(20000));
    auto cut = std::make_unique<ReportPreparation>(groupedLayout(), std::move(failing));
    cut->makeFirstPage();
    messages.shown.clear();
    ReportPreview broken(std::move(cut), "Отчет");
    while (broken.prepareMore()) {
    }
    QCOMPARE(messages.shown, QStringList{kConnectionLostReadMessage});
    QVERIFY(broken.stopped() && !broken.complete() && broken.shownPages() >= 1);
    QVERIFY2(broken.StateLabel->text().contains("неполный"), qPrintable(broken.StateLabel->text()));
    QVERIFY(!broken.PdfButton->isEnabled() && !broken.savePdf(dir.filePath("broken.pdf")));
}

namespace {
// A statement per group: each starts a page, its header repeats on the pages it goes on to, and
// the foot counts the pages within it.
ReportLayout sectionLayout() {
    ReportLayout l;
    l.name = "sections";
    ReportGroup g;
    g.expression = "g";
    g.startsNewPage = true;
    g.repeatsOnEachPage = true;
    g.sectionTitle = "'Листок ' + g";
    g.header.height = 10;
    g.header.items << field("'Группа ' + g", QRectF(0, 0, 100, 10), 10, true);
    g.footer.height = 5;
    g.footer.items << field("sum(amount)", QRectF(100, 0, 30, 5), 9, true, Qt::AlignCenter, "#0.00");
    l.groups << g;
    l.detail.height = 5;
    l.detail.items << field("name", QRectF(0, 0, 50, 5));
    l.pageFooter.height = 5;
    l.pageFooter.items << field("'стр. ' + STR(GROUPPAGE) + ' из ' + STR(GROUPPAGES)", QRectF(150, 0, 40, 5))
                       << field("STR(PAGENUMBER)", QRectF(0, 0, 20, 5));
    return l;
}
// A: 100 rows (two pages), B: 2 rows, C: 60 rows (two pages).
MemoryRows sectionRows() {
    return MemoryRows::numbered({"g", "name", "amount#"}, 162, [](int n) {
        const QString g = n <= 100 ? "A" : (n <= 102 ? "B" : "C");
        return QVariantList{g, QString("строка %1").arg(n), QString::number(n)};
    });
}
} // namespace

void ReportEngineTest::groupsOfTheirOwnPages() {
    const PreparedReport r = prepareOn(sectionRows(), sectionLayout());
    QVERIFY(r.sectioned);
    QCOMPARE(r.pageCount(), 5);
    QCOMPARE(r.sections.size(), 3);
    const struct {
        int first, count;
        QString title;
    } expected[] = {{0, 2, "Листок A"}, {2, 1, "Листок B"}, {3, 2, "Листок C"}};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(r.sections[i].firstPage, expected[i].first);
        QCOMPARE(r.sections[i].pageCount, expected[i].count);
        QCOMPARE(r.sections[i].title, expected[i].title);
    }
    // Every page opens with its group's header, B's two rows stand alone on theirs, and the foot
    // counts within the group while the page number runs on.
    const QStringList heads{"Группа A", "Группа A", "Группа B", "Группа C", "Группа C"};
    const QStringList feet{"стр. 1 из 2", "стр. 2 из 2", "стр. 1 из 1", "стр. 1 из 2", "стр. 2 из 2"};
    for (int p = 0; p < 5; ++p) {
        const QStringList texts = r.texts(p);
        QCOMPARE(texts.first(), heads[p]);
        QCOMPARE(texts.mid(texts.size() - 2), (QStringList{feet[p], QString::number(p + 1)}));
    }
    QCOMPARE(r.texts(2), (QStringList{"Группа B", "строка 101", "строка 102", "203.00", "стр. 1 из 1", "3"}));
    QVERIFY(r.texts(1).contains("5050.00")); // A's sum at the end of A, on its second page
}

void ReportEngineTest::pageCountsWaitForTheirGroupsEnd() {
    // A page is shown as made only once its "из N" is known: never a page with half a foot.
    ReportPreparation p(sectionLayout(), std::make_unique<MemoryRows>(sectionRows()));
    int shownBefore = 0;
    while (p.step(7)) {
        const int made = p.madePages();
        QVERIFY(made >= shownBefore);
        for (int page = 0; page < made; ++page)
            QVERIFY2(!p.report().texts(page).filter(QRegularExpression("^стр\\. \\d+ из \\d+$")).isEmpty(),
                     qPrintable(QString("page %1 of %2 made").arg(page + 1).arg(made)));
        // While A goes on (its rows 1..100), neither of its pages is shown.
        if (p.report().pageCount() <= 2 && p.report().sections.isEmpty())
            QCOMPARE(made, 0);
        shownBefore = made;
    }
    QCOMPARE(p.madePages(), 5);
}

void ReportEngineTest::sectionFileNames_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("file");
    QTest::newRow("a name and a month") << "Иванов И.И. (таб. № 7) - Ноябрь 2026"
                                        << "Иванов И.И. (таб. № 7) - Ноябрь 2026.pdf";
    // What file systems refuse or hide, and spaces run together.
    QTest::newRow("slashes and colons") << "О'Нил/А:Б  *?"
                                        << "О'Нил_А_Б __.pdf";
    QTest::newRow("a leading dot") << "..скрытый"
                                   << "скрытый.pdf";
    QTest::newRow("nothing") << "  "
                             << "без имени.pdf";
}

void ReportEngineTest::sectionFileNames() {
    QFETCH(QString, title);
    QFETCH(QString, file);
    QCOMPARE(sectionFileName(title), file);
}

void ReportEngineTest::aPdfPerSection() {
    const PreparedReport r = prepareOn(sectionRows(), sectionLayout());
    QTemporaryDir out;
    QVector<int> told;
    QVERIFY(saveSectionPdfs(r, out.path(), [&](int done, int total) {
                told << done;
                return total == 3;
            }).isEmpty());
    QCOMPARE(told, (QVector<int>{0, 1, 2, 3}));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files),
             (QStringList{"Листок A.pdf", "Листок B.pdf", "Листок C.pdf"}));
    const QString b = pdfText(QDir(out.path()).filePath("Листок B.pdf"));
    QVERIFY2(b.contains("строка 102") && b.contains("стр. 1 из 1") && !b.contains("строка 100"),
             qPrintable(b));
    QCOMPARE(b.count('\f'), 1);
    QCOMPARE(pdfText(QDir(out.path()).filePath("Листок C.pdf")).count('\f'), 2);

    // A folder that is not there; a final name taken by a folder: a message that says which file,
    // and nothing half-written left behind.
    QVERIFY(saveSectionPdfs(r, out.filePath("нет такой")).contains("не найдена"));
    QTemporaryDir blocked;
    QDir(blocked.path()).mkdir("Листок B.pdf");
    const QString failure = saveSectionPdfs(r, blocked.path());
    QVERIFY2(failure.contains("Листок B.pdf") && failure.contains("1 из 3"), qPrintable(failure));
    QCOMPARE(QDir(blocked.path()).entryList(QDir::Files), QStringList{"Листок A.pdf"});

    // The preview offers a file per section only for a report made of sections.
    ReportPreview sectioned(r, "Листки");
    QVERIFY(!sectioned.PdfEachButton->isHidden());
    ReportPreview plain(prepareOn(numberedRows(3), groupedLayout()), "Отчет");
    QVERIFY(plain.PdfEachButton->isHidden());
}

void ReportEngineTest::numericFieldTexts_data() {
    QTest::addColumn<QString>("text");
    // The driver's texts of numbers and doubles: read to the same double as Qt reads them.
    for (const char *t : {"0", "-0.5", "1234.5678", "0.1", "12.3457", "824.9984", "1e-05", "1.5e+20",
                          "123456789012345.67", "3.14159265358979323846", "-0", "00012"})
        QTest::newRow(t) << QString(t);
}

void ReportEngineTest::numericFieldTexts() {
    QFETCH(QString, text);
    const ReportValue v = ReportValue::fromField(text, true);
    QVERIFY(!v.isText);
    QCOMPARE(v.number, text.toDouble());
    // Not numbers: kept as the text they are.
    for (const QString &other : {QString("-"), QString("1.2.3"), QString("abc"), QString("1-2")})
        QCOMPARE(ReportValue::fromField(other, true).isText, true);
}

QTEST_MAIN(ReportEngineTest)
#include "test_report_engine.moc"
