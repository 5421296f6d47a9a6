// Pay statements: a month of awkward amounts (four-decimal prices, defects, a day off, night and
// overtime records, household and average-piece entries of day and night, two workers of one name,
// records just outside the month) whose statements must agree to the kopeck with the monthly
// views and the detailed report by workers; a statement per worker on pages of its own, the
// heading, the lines, a long statement's pages, one worker through the picker, the PDFs and roles.
#include "core/formatting.h"
#include "refbooks/workers_list.h"
#include "reports/engine/query_rows.h"
#include "reports/engine/report_preview.h"
#include "reports/summary_reports_window.h"
#include "support/fixtures.h"
#include "support/reference_reports.h"
#include "support/test_program.h"
#include "timesheet/closed_months.h"
#include "timesheet/month_rebuild.h"
#include "timesheet/monthly_timesheet.h"
#include "timesheet/pay_statements.h"
#include "ui/data_module.h"
#include "ui/forms.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QDate kFirst(2026, 11, 1); // a Sunday
// A figure as kopecks (or hundredths of an hour), whichever way a view or a report writes it.
qint64 hundredths(QString text) {
    return qRound64(text.replace(',', '.').toDouble() * 100);
}
// The three figures after a caption (hours, amount, without the regional factor), at its last place.
QVector<qint64> figuresAfter(const QStringList &texts, const QString &caption, int from = 0) {
    const qsizetype at = texts.indexOf(caption, from);
    if (at < 0 || at + 3 >= texts.size())
        return {};
    return {hundredths(texts[at + 1]), hundredths(texts[at + 2]), hundredths(texts[at + 3])};
}
// The document's properties as a PDF reader shows them ("Title: ...", "Creator: ...").
QString pdfInfo(const QString &path) {
    QProcess p;
    p.start("pdfinfo", {path});
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString pdfText(const QString &path) {
    QProcess p;
    p.start("pdftotext", {"-layout", path, "-"});
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

class PayStatementsTest : public QObject {
    Q_OBJECT
    TForm18 *window = nullptr;
    TDataModule6 *dm = nullptr;
    QList<QPair<PreparedReport, QString>> previews;
    int ivanov = 0, namesake = 0, petrov = 0, sidorov = 0, kuznetsov = 0;

    // The statements as the button gives them.
    PreparedReport statements() {
        previews.clear();
        window->Button7->click();
        return previews.size() == 1 ? previews[0].first : PreparedReport{};
    }
    static QStringList sectionTexts(const PreparedReport &r, const ReportSection &s) {
        QStringList out;
        for (int p = s.firstPage; p < s.firstPage + s.pageCount; ++p)
            out << r.texts(p);
        return out;
    }
    static int sectionOf(const PreparedReport &r, int worker) {
        for (int i = 0; i < r.sections.size(); ++i)
            if (r.sections[i].title.contains(QString("(таб. № %1)").arg(worker)))
                return i;
        return -1;
    }

private slots:
    void initTestCase();
    void statementsAgreeWithTheViewsAndTheDetailedReport();
    void aStatementPerWorkerOnPagesOfItsOwn();
    void theLinesOfAStatement();
    void linesAddUpToTheirTotals();
    void monthTotalsKeepTheLastLines();
    void aClosedMonthSaysSo();
    void oneWorkerThroughThePicker();
    void pdfNamesEveryRecord();
    void aMonthWithoutLines();
    void roles();
    void portionsGiveTheWholeStatementsLines();
    void overallTimesheetAsFirstWritten();
    void payLinesAreTheRecordsAndEntries();
};

void PayStatementsTest::initTestCase() {
    testing::startProgram("pay_statements");
    testing::setToday(QDate(2026, 12, 11));
    window = forms().Form18;
    dm = forms().DataModule6;
    TForm18::setPreviewer([this](const PreparedReport &r, const QString &t) { previews.append({r, t}); });
    ivanov = fixtures::worker("Иванов И.И.");
    namesake = fixtures::worker("Иванов И.И.");
    petrov = fixtures::worker("Петров П.П.");
    sidorov = fixtures::worker("Сидоров С.С.");
    kuznetsov = fixtures::worker("Кузнецов К.К.");
    const qint64 shelves = fixtures::group("Стеллажи");
    const qint64 shelf = fixtures::product("СТ-1", shelves);
    const qint64 longMark = fixtures::product("ПЛ-22/Б полка угловая усиленная с ребрами жесткости", shelves);
    const int cut = fixtures::priceRow(shelf, fixtures::operationType("Резка"), 0, 12.1563);
    const int paint = fixtures::priceRow(longMark, fixtures::operationType("Покраска"), 1, 10.0431);
    using fixtures::record;
    // Иванов: a Sunday (the price doubled), a night shift in primer, overtime on the month's last
    // day, a tiny price; the piece money is 311.7444. Records of 31 October and 1 December are
    // outside the month.
    record({.worker = ivanov,
            .priceRow = cut,
            .date = kFirst,
            .quantity = 8,
            .defects = 1,
            .hours = 8,
            .ok = "ok",
            .color = 1013,
            .price = 24.3125});
    record({.worker = ivanov,
            .priceRow = paint,
            .date = QDate(2026, 11, 2),
            .shift = 3,
            .quantity = 9,
            .hours = 8,
            .color = 1,
            .price = 12.0517});
    record({.worker = ivanov,
            .priceRow = cut,
            .date = QDate(2026, 11, 30),
            .shift = 4,
            .quantity = 3,
            .hours = 2,
            .price = 10.9995});
    record({.worker = ivanov,
            .priceRow = cut,
            .date = QDate(2026, 11, 15),
            .shift = 2,
            .quantity = 7,
            .hours = 1,
            .price = 0.0133});
    record({.worker = ivanov, .priceRow = cut, .date = QDate(2026, 10, 31), .quantity = 5, .price = 100});
    record({.worker = ivanov, .priceRow = cut, .date = QDate(2026, 12, 1), .quantity = 5, .price = 100});
    // His entries: 513.254 in all, of which the night ones end in fractions of a kopeck. Rounding
    // the piece work and the entries apart would give 824.99; the exact sum rounds to 825.00.
    using fixtures::entry;
    entry({.worker = ivanov,
           .group = shelves,
           .type = 7777,
           .date = QDate(2026, 11, 3),
           .hours = 3,
           .price = 33.33});
    entry({.worker = ivanov,
           .group = shelves,
           .type = 7777,
           .date = kFirst,
           .hours = 1,
           .price = 66.66,
           .holiday = 1});
    entry({.worker = ivanov,
           .group = shelves,
           .type = 7777,
           .date = QDate(2026, 11, 4),
           .hours = 2,
           .price = 40.002,
           .night = 1});
    entry({.worker = ivanov,
           .group = shelves,
           .type = 7778,
           .date = QDate(2026, 11, 5),
           .hours = 4,
           .price = 51.27});
    entry({.worker = ivanov,
           .group = shelves,
           .type = 7778,
           .date = QDate(2026, 11, 30),
           .hours = 1,
           .price = 61.52,
           .night = 1});
    entry({.worker = ivanov,
           .group = shelves,
           .type = 7777,
           .date = QDate(2026, 12, 1),
           .hours = 5,
           .price = 100});
    // His namesake: a record and an entry of his own.
    record({.worker = namesake,
            .priceRow = cut,
            .date = QDate(2026, 11, 10),
            .quantity = 10,
            .hours = 8,
            .price = 5.5});
    entry({.worker = namesake,
           .group = shelves,
           .type = 7777,
           .date = QDate(2026, 11, 10),
           .hours = 2,
           .price = 30});
    // Петров: average-piece work only. Сидоров: nothing in the month.
    entry({.worker = petrov,
           .group = shelves,
           .type = 7778,
           .date = QDate(2026, 11, 20),
           .hours = 8,
           .price = 45.125});
    record({.worker = sidorov, .priceRow = cut, .date = QDate(2026, 10, 31), .quantity = 5, .price = 100});
    // Кузнецов: three shifts on each of 30 days, more lines than a page holds.
    for (int day = 1; day <= 30; ++day)
        for (int shift = 1; shift <= 3; ++shift)
            record({.worker = kuznetsov,
                    .priceRow = cut,
                    .date = QDate(2026, 11, day),
                    .shift = shift,
                    .quantity = 3,
                    .hours = 2,
                    .price = 1.2345});
    RebuildShiftRows(*dm, 11, 2026, nullptr);
    RebuildHouseholdRows(*dm, 11, 2026, nullptr);
    window->MonthBox->setCurrentIndex(10);
    window->YearBox->setValue(2026);
    window->AllWorkers->setChecked(true);
}

void PayStatementsTest::statementsAgreeWithTheViewsAndTheDetailedReport() {
    const PreparedReport r = statements();
    // Each worker's six total lines: hours, money, money without the regional factor.
    const QStringList captions{"Сдельная работа",    "Хоз. работы (дн.)",  "Хоз. работы (нч.)",
                               "Ср. сдельная (дн.)", "Ср. сдельная (нч.)", "Итого"};
    QMap<int, QVector<QVector<qint64>>> totals;
    for (int worker : {ivanov, namesake, petrov, kuznetsov}) {
        const int s = sectionOf(r, worker);
        QVERIFY2(s >= 0, qPrintable(QString::number(worker)));
        const QStringList texts = sectionTexts(r, r.sections[s]);
        const qsizetype block = texts.lastIndexOf("Итоги месяца");
        QVERIFY(block > 0);
        for (const QString &c : captions) {
            const QVector<qint64> f = figuresAfter(texts, c, int(block));
            QCOMPARE(f.size(), 3);
            totals[worker] << f;
        }
    }
    // The exact sum rounded once: 311.7444 + 513.254 = 824.9984.
    QCOMPARE(totals[ivanov][5], (QVector<qint64>{3000, 82500, 68750})); // 19 + 11 hours
    QCOMPARE(totals[ivanov][0][1], 31174);

    // The monthly views, by worker id (and night flag).
    TForm27 &views = *forms().Form27;
    auto viewRows = [&](TForm27::Mode mode) {
        QMap<QPair<int, int>, QPair<qint64, qint64>> out; // (id, night) -> (hours, money)
        views.prepare(mode, QDate(2026, 11, 15));
        Dataset &v = *views.CurrentView;
        for (v.first(); !v.eof(); v.next())
            out[{v.asInt("id"),
                 mode == TForm27::Household || mode == TForm27::AveragePiece ? v.asInt("i_night") : 0}] = {
                hundredths(v.text("i_time")), hundredths(v.text("f_price"))};
        v.close();
        return out;
    };
    const auto piece = viewRows(TForm27::Piecework), household = viewRows(TForm27::Household),
               average = viewRows(TForm27::AveragePiece), overall = viewRows(TForm27::Overall);
    for (int worker : {ivanov, namesake, petrov, kuznetsov}) {
        const auto &t = totals[worker];
        const QString who = QString("worker %1").arg(worker);
        if (piece.contains({worker, 0}))
            QVERIFY2((piece[{worker, 0}] == qMakePair(t[0][0], t[0][1])), qPrintable(who + " piecework"));
        else
            QCOMPARE(t[0][1], 0);
        for (int night : {0, 1}) {
            QCOMPARE(household.value({worker, night}, {0, 0}), qMakePair(t[1 + night][0], t[1 + night][1]));
            QCOMPARE(average.value({worker, night}, {0, 0}), qMakePair(t[3 + night][0], t[3 + night][1]));
        }
        QVERIFY2((overall.value({worker, 0}) == qMakePair(t[5][0], t[5][1])), qPrintable(who + " overall"));
    }

    // The detailed report by workers lists those with records, in name and then id order: the same
    // order as the statements, the namesakes apart.
    window->DTPicker1->setDate(kFirst);
    window->DTPicker2->setDate(QDate(2026, 12, 1));
    previews.clear();
    window->Button1->click();
    QCOMPARE(previews.size(), 1);
    QStringList detailed;
    for (int p = 0; p < previews[0].first.pageCount(); ++p)
        detailed << previews[0].first.texts(p);
    // Its footer lines in the order of the statement's totals.
    const QStringList rows{"Сдел.",         "Хоз. раб. (дн.)", "Хоз. раб. (нч.)",
                           "Ср. сд. (дн.)", "Ср. сд. (нч.)",   "Итого:"};
    QList<int> withRecords;
    for (const ReportSection &s : r.sections)
        for (int worker : {ivanov, namesake, kuznetsov})
            if (s.title.contains(QString("(таб. № %1)").arg(worker)))
                withRecords << worker;
    QCOMPARE(withRecords.size(), 3);
    int from = 0;
    for (int worker : withRecords) {
        const int at = int(detailed.indexOf(rows[1], from));
        QVERIFY(at > 0);
        for (int k = 0; k < rows.size(); ++k)
            QVERIFY2(figuresAfter(detailed, rows[k], at) == totals[worker][k],
                     qPrintable(QString("worker %1, %2").arg(worker).arg(rows[k])));
        from = int(detailed.indexOf("Итого:", at)) + 1;
    }

    // "Отчет по рабочим" gives the same piece work and the same whole, with and without the
    // regional factor: the exact sums rounded once, not the sums of its lines in kopecks.
    previews.clear();
    window->Button4->click();
    QCOMPARE(previews.size(), 1);
    QStringList byWorkers;
    for (int p = 0; p < previews[0].first.pageCount(); ++p)
        byWorkers << previews[0].first.texts(p);
    from = 0;
    for (int worker : withRecords) {
        const int piece = int(byWorkers.indexOf("Сдельная работа:", from));
        const int all = int(byWorkers.indexOf("Всего с хоз. работами:", piece));
        QVERIFY(piece > 0 && all > piece);
        const QString who = QString("worker %1").arg(worker);
        QVERIFY2(hundredths(byWorkers[piece + 1]) == totals[worker][0][1] &&
                     hundredths(byWorkers[piece + 2]) == totals[worker][0][2],
                 qPrintable(who + " piece work"));
        QVERIFY2(hundredths(byWorkers[all + 1]) == totals[worker][5][1] &&
                     hundredths(byWorkers[all + 2]) == totals[worker][5][2],
                 qPrintable(who + " in all"));
        from = all + 1;
    }
    // Иванов's lines in kopecks add up to 311.75: the report says by how much they differ.
    const int rounding = int(byWorkers.indexOf("Округление:"));
    QVERIFY(rounding > 0 && rounding < byWorkers.indexOf("Сдельная работа:"));
    QCOMPARE(byWorkers[rounding + 1], "-0.01");
}

void PayStatementsTest::aStatementPerWorkerOnPagesOfItsOwn() {
    const PreparedReport r = statements();
    QCOMPARE(previews[0].second, "Расчетные листки за Ноябрь 2026 г.");
    // Сидоров has nothing in the month: no statement. The rest in name order, namesakes apart.
    QCOMPARE(r.sections.size(), 4);
    QCOMPARE(sectionOf(r, sidorov), -1);
    QVERIFY(r.sections[0].title.startsWith("Иванов И.И. (таб. № ") &&
            r.sections[1].title.startsWith("Иванов И.И."));
    QVERIFY(r.sections[2].title.startsWith("Кузнецов") && r.sections[3].title.startsWith("Петров"));
    QCOMPARE(r.sections[3].title, QString("Петров П.П. (таб. № %1) - Ноябрь 2026").arg(petrov));
    int next = 0;
    for (const ReportSection &s : r.sections) {
        QCOMPARE(s.firstPage, next);
        next += s.pageCount;
        // Every page of a statement names the worker and the month, and counts its own pages.
        for (int p = 0; p < s.pageCount; ++p) {
            const QStringList texts = r.texts(s.firstPage + p);
            QCOMPARE(texts.first(), "Расчетный листок за Ноябрь 2026 г.");
            QVERIFY(texts.contains(s.title.section(" (таб.", 0, 0) + "   таб. № " +
                                   s.title.section("№ ", 1).section(")", 0, 0)));
            QCOMPARE(texts.last(), QString("стр. %1 из %2").arg(p + 1).arg(s.pageCount));
        }
    }
    QCOMPARE(next, r.pageCount());
    // Кузнецов's 90 lines take two pages; his second page heads its columns again.
    const ReportSection &k = r.sections[2];
    QCOMPARE(k.pageCount, 2);
    const QStringList second = r.texts(k.firstPage + 1);
    QVERIFY(second.contains("Сдельная работа") && second.contains("Годн.") &&
            second.contains("Итоги месяца"));
}

void PayStatementsTest::theLinesOfAStatement() {
    const PreparedReport r = statements();
    const QStringList t = sectionTexts(r, r.sections[sectionOf(r, ivanov)]);
    QVERIFY(t.contains("Дата печати: 11.12.2026"));
    QVERIFY(t.contains("Предварительный: месяц не закрыт"));
    // The Sunday's record (accepted): date, shift, mark, operation, colour, hours, pieces, defects,
    // good, the list price and its factor, the price as stored and the amount in kopecks (7 x
    // 24.3125), in that order. Its price is not twice the row's list price of today (24.3126): the
    // calendar's day off tells its factor, and the list price is the price without it.
    const qsizetype sunday = t.indexOf("01.11.2026");
    QVERIFY(sunday > 0);
    QCOMPARE(t.mid(sunday, 13), (QStringList{"01.11.2026", "1", "СТ-1", "Резка", " (RAL: 1013)", "8", "8",
                                             "1", "7", "12.1563", "×2", "24.3125", "170.19"}));
    // The third shift's record: the row's list price x 1.2 (12.05172 to 4 decimals). A record the
    // warehouse has not accepted says so after its operation.
    const qsizetype night = t.indexOf("02.11.2026");
    QCOMPARE(t.mid(night, 13),
             (QStringList{"02.11.2026", "3", "ПЛ-22/Б полка угловая усиленная с ребрами жесткости",
                          "Покраска (не принято)", " (грунт)", "8", "9", "0", "9", "10.0431", "×1.2",
                          "12.0517", "108.47"}));
    const qsizetype overtime = t.indexOf("Переработка");
    QCOMPARE(t.mid(overtime - 1, 13),
             (QStringList{"30.11.2026", "Переработка", "СТ-1", "Резка (не принято)", " ", "2", "3", "0", "3",
                          "7.333", "×1.5", "10.9995", "33.00"}));
    // Lines by date; the records just outside the month are not there.
    QVERIFY(t.indexOf("15.11.2026") > night && t.indexOf("30.11.2026") > t.indexOf("15.11.2026"));
    QVERIFY(!t.contains("31.10.2026") && !t.contains("01.12.2026"));
    QVERIFY(t.contains("0.09"));
    // The lines in kopecks come to 311.75; the exact total 311.7444 is 311.74: a line says so.
    const qsizetype rounding = t.indexOf("Округление:");
    QVERIFY(rounding > overtime && rounding < t.indexOf("Итого по сдельной работе"));
    QCOMPARE(t[rounding + 1], "-0.01");
    QVERIFY(t.contains("311.74")); // the piece work's total, rounded once
    // The entries after the records: type, time of day, hours, the rate and its factors, amount.
    // Household work at night is paid x 1.2, on a day off x 2; the average piece rate is the
    // worker's own, with no night factor.
    const qsizetype entries = t.indexOf("Хоз. работы и работа по среднесдельной");
    QVERIFY(entries > t.indexOf("Итого по сдельной работе"));
    const qsizetype nightEntry = t.indexOf("04.11.2026", entries);
    QCOMPARE(t.mid(nightEntry, 10), (QStringList{"04.11.2026", "ночь", "Хоз. работы", "Стеллажи", " ", "2",
                                                 "33.335", "×1.2", "40.002", "80.00"}));
    const qsizetype holiday = t.indexOf("01.11.2026", entries);
    QCOMPARE(t.mid(holiday, 10), (QStringList{"01.11.2026", "день", "Хоз. работы", "Стеллажи", " ", "1",
                                              "33.33", "×2", "66.66", "66.66"}));
    const qsizetype averageAtNight = t.indexOf("30.11.2026", entries);
    QCOMPARE(t.mid(averageAtNight, 9), (QStringList{"30.11.2026", "ночь", "Среднесдельная", "Стеллажи", " ",
                                                    "1", "61.52", "61.52", "61.52"}));
    QVERIFY(t.contains("Итого по хоз. работам и среднесдельной"));
    QVERIFY(t.contains("513.25"));
    // The page says what the factors are.
    QVERIFY(t.contains("Цена = расценка × коэф.: ×2 - выходной день, ×1.2 - третья смена или ночь, ×1.5 - "
                       "переработка."));
    // Long marks are fitted into their column, never past it.
    for (int p = r.sections[0].firstPage; p < r.pageCount(); ++p)
        for (int i = 0; i < r.pages[p].size(); ++i)
            QVERIFY(r.item(p, i).mm.right() <= 200.001 && r.item(p, i).mm.bottom() <= 287.001);
}

// Every section's column of amounts, its rounding line included, adds up to the total printed
// under it, to the kopeck; and the month's totals never stand alone on a page.
void PayStatementsTest::linesAddUpToTheirTotals() {
    const PreparedReport r = statements();
    const double amountX = 10 + 173; // the amount column, within the page's margin
    int parts = 0;
    for (const ReportSection &s : r.sections) {
        qint64 lines = 0;
        for (int p = s.firstPage; p < s.firstPage + s.pageCount; ++p)
            for (int i = 0; i < r.pages[p].size(); ++i) {
                const DrawnItem item = r.item(p, i);
                bool number = false;
                item.text.toDouble(&number);
                if (!number || qAbs(item.mm.x() - amountX) > 0.01)
                    continue;
                if (!item.bold) {
                    lines += hundredths(item.text);
                    continue;
                }
                QVERIFY2(lines == hundredths(item.text), qPrintable(s.title + ": " + item.text));
                lines = 0;
                ++parts;
            }
        // The page with the month's totals has lines of the statement too.
        const QStringList last = r.texts(s.firstPage + s.pageCount - 1);
        QVERIFY(last.contains("Итоги месяца"));
        QVERIFY2(!last.filter(QRegularExpression("^\\d\\d\\.11\\.2026$")).isEmpty(), qPrintable(s.title));
    }
    QCOMPARE(parts, 6); // Иванов's two, his namesake's two, Кузнецов's and Петров's
}

// A statement whose lines fill its page to just above where the month's totals would go: the
// last two lines go over with the totals.
void PayStatementsTest::monthTotalsKeepTheLastLines() {
    const int worker = fixtures::worker("Яковлев Я.Я.");
    const qint64 group = fixtures::group("Полки");
    const int row =
        fixtures::priceRow(fixtures::product("П-1", group), fixtures::operationType("Гибка"), 0, 2);
    for (int day = 1; day <= 25; ++day)
        for (int shift = 1; shift <= 2; ++shift)
            fixtures::record({.worker = worker,
                              .priceRow = row,
                              .date = QDate(2026, 9, day),
                              .shift = shift,
                              .quantity = 1,
                              .hours = 4,
                              .price = 2});
    window->MonthBox->setCurrentIndex(8);
    const PreparedReport r = statements();
    window->MonthBox->setCurrentIndex(10);
    QCOMPARE(r.sections.size(), 1);
    QCOMPARE(r.pageCount(), 2);
    const QStringList second = r.texts(1);
    // The worker and the section's headings again, the last two lines, the totals.
    QVERIFY(second.contains("Яковлев Я.Я.   таб. № " + QString::number(worker)) && second.contains("Годн."));
    QCOMPARE(second.filter(QRegularExpression("^\\d\\d\\.09\\.2026$")),
             (QStringList{"25.09.2026", "25.09.2026"}));
    QVERIFY(second.contains("Итого по сдельной работе") && second.contains("Итоги месяца"));
    QVERIFY(!r.texts(0).contains("Итого по сдельной работе"));
}

void PayStatementsTest::aClosedMonthSaysSo() {
    closeMonth(dm->ADO_DB, 11, 2026, "7093");
    const PreparedReport r = statements();
    reopenMonth(dm->ADO_DB, 11, 2026);
    const QDate closed = fixtures::scalar("select current_date").toDate();
    QVERIFY(r.texts(0).contains("Месяц закрыт " + sqlDate(closed)));
}

void PayStatementsTest::oneWorkerThroughThePicker() {
    // One worker, none chosen yet: said, nothing shown.
    window->OneWorker->setChecked(true);
    QVERIFY(window->WorkerEdit->isEnabled());
    testing::messages().clear();
    QCOMPARE(statements().pageCount(), 0);
    QCOMPARE(testing::messages().shown.size(), 1);
    QVERIFY(testing::messages().shown[0].text.contains("Выберите рабочего"));
    // The namesake picked in the workers list, as the editors pick.
    testing::onModal([&](QDialog *d) {
        dm->Workers.locate("id", namesake);
        forms().Form5->Button2->click();
        return d->result();
    });
    window->Button8->click();
    QCOMPARE(window->WorkerEdit->text(), "Иванов И.И.");
    QCOMPARE(window->StatementWorker, Id(namesake));
    const PreparedReport r = statements();
    QCOMPARE(r.sections.size(), 1);
    QCOMPARE(r.sections[0].title, QString("Иванов И.И. (таб. № %1) - Ноябрь 2026").arg(namesake));
    QCOMPARE(previews[0].second, "Расчетные листки за Ноябрь 2026 г. - Иванов И.И.");
    QVERIFY(r.texts(0).contains("55.00") && !r.texts(0).contains("170.19"));
    window->AllWorkers->setChecked(true);
    QVERIFY(!window->WorkerEdit->isEnabled());
}

void PayStatementsTest::pdfNamesEveryRecord() {
    const PreparedReport r = statements();
    QTemporaryDir out;
    ReportPreview preview(r, previews[0].second);
    const QString whole = out.filePath("все.pdf");
    QVERIFY(preview.savePdf(whole));
    const QString text = pdfText(whole);
    for (const char *line : {"01.11.2026", "СТ-1", "170.19", "02.11.2026", "108.47", "30.11.2026", "33.00",
                             "15.11.2026", "0.09", "Округление", "825.00", "стр. 2 из 2"})
        QVERIFY2(text.contains(line), qPrintable(line));
    // A file per worker, the namesakes told apart by their numbers.
    QVERIFY(preview.savePdfPerSection(out.path()));
    QStringList files = QDir(out.path()).entryList({"Иванов*.pdf"}, QDir::Files);
    QCOMPARE(files.size(), 2);
    const QString ownFile = out.filePath(QString("Иванов И.И. (таб. № %1) - Ноябрь 2026.pdf").arg(ivanov));
    const QString own = pdfText(ownFile);
    // Its properties name the statement and the program.
    const QString info = pdfInfo(ownFile);
    QVERIFY2(info.contains(QRegularExpression(
                 QString("Title: +Иванов И.И. \\(таб. № %1\\) - Ноябрь 2026\\n").arg(ivanov))),
             qPrintable(info));
    QVERIFY2(info.contains(QRegularExpression("Creator: +Piecework")), qPrintable(info));
    QVERIFY2(pdfInfo(whole).contains(QRegularExpression("Title: +Расчетные листки за Ноябрь 2026")),
             qPrintable(pdfInfo(whole)));
    QVERIFY(own.contains("170.19") && own.contains("825.00") && !own.contains("55.00"));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files).size(), 5); // the whole, and four statements

    // Where they went is said; files of the same names are replaced only when the clerk says so,
    // or written into a new folder; nothing is written anywhere the clerk did not choose.
    testing::messages().clear();
    QVERIFY(!preview.savePdfPerSection(out.path())); // asked, and cancelled: nothing written
    QCOMPARE(testing::messages().shown.size(), 1);
    QCOMPARE(testing::messages().shown[0].text,
             "В папке " + QDir::toNativeSeparators(out.path()) +
                 " уже есть файлы листков с такими же именами: 4. Заменить их? [Заменить / Записать в новую "
                 "папку / Отмена]");
    testing::messages().clear();
    testing::messages().choices = {0, 1}; // replace; then OK
    QVERIFY(preview.savePdfPerSection(out.path()));
    QVERIFY2(testing::messages().shown.last().text.startsWith("Записано 4 файлов в папку " +
                                                              QDir::toNativeSeparators(out.path()) + ".") ||
                 testing::messages().shown.last().text.contains("Записано 4 файлов в папку"),
             qPrintable(testing::messages().shown.last().text));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files).size(), 5);
    testing::messages().clear();
    testing::messages().choices = {1, 1}; // into a new folder; then OK
    QVERIFY(preview.savePdfPerSection(out.path()));
    const QStringList folders = QDir(out.path()).entryList({"Листки *"}, QDir::Dirs);
    QCOMPARE(folders.size(), 1);
    QCOMPARE(QDir(out.filePath(folders[0])).entryList(QDir::Files).size(), 4);
    QCOMPARE(QDir(out.path()).entryList(QDir::Files).size(), 5);
    for (const QString &nowhere : {QString("/"), out.filePath("нет такой папки")}) {
        testing::messages().clear();
        QVERIFY(!preview.savePdfPerSection(nowhere));
        QCOMPARE(testing::messages().shown.size(), 1);
        QVERIFY2(testing::messages().shown[0].text.contains("Листки не записаны."),
                 qPrintable(testing::messages().shown[0].text));
    }
    QVERIFY(QDir("/").entryList({"*Ноябрь 2026.pdf"}, QDir::Files).isEmpty());
}

void PayStatementsTest::aMonthWithoutLines() {
    window->MonthBox->setCurrentIndex(0); // January 2026: nothing
    testing::messages().clear();
    QCOMPARE(statements().pageCount(), 0);
    QCOMPARE(testing::messages().shown.size(), 1);
    QCOMPARE(testing::messages().shown[0].kind, "info");
    QVERIFY(testing::messages().shown[0].text.contains("Январь 2026 г."));
    window->MonthBox->setCurrentIndex(10);
}

void PayStatementsTest::roles() {
    // As the detailed report by workers: the reader and the administrator, not the foreman or the
    // warehouse.
    const struct {
        Role role;
        bool allowed;
    } cases[] = {{Role::Foreman, false},
                 {Role::Warehouse, false},
                 {Role::ReportReader, true},
                 {Role::Administrator, true}};
    for (const auto &c : cases) {
        window->applyRole(c.role);
        QCOMPARE(window->GroupBox2->isEnabled(), c.allowed);
        QCOMPARE(window->Button1->isEnabled(), c.allowed);
    }
}

// Read a worker or two at a time, the month gives the same lines in the same order (they are in
// a total order: worker, section, date, shift, line) with the same totals on them.
void PayStatementsTest::portionsGiveTheWholeStatementsLines() {
    PayStatementRequest request;
    request.month = kFirst.month();
    request.year = kFirst.year();
    auto read = [](ReportRows &rows) {
        QStringList out;
        while (rows.next()) {
            QStringList cells;
            for (int i = 0; i < rows.fieldCount(); ++i)
                cells << (rows.current(i).isNull() ? QString("null") : rows.current(i).toString());
            out << cells.join(" | ");
        }
        return out;
    };
    QueryRows whole(dm->ADO_DB, payStatementSql(PayStatementScope::All), payStatementParams(request));
    const QStringList expected = read(whole);
    PortionedStatement statement = payStatementStatement(request);
    QVERIFY(!statement.keysSql.isEmpty());
    statement.firstKeys = 1;
    statement.keys = 2;
    QueryRows portioned(dm->ADO_DB, statement);
    QVERIFY(expected.size() > 100);
    QCOMPARE(read(portioned), expected);
}

// "Общий табель" summed once per source for the month gives the rows of the per-worker sums,
// every column, on this month: namesakes, a worker with entries only, records and entries just
// outside the month, prices with four decimals.
void PayStatementsTest::overallTimesheetAsFirstWritten() {
    auto rows = [&](const QString &sql) {
        Dataset view(dm->ADO_DB, "H_Tabel_all");
        view.setSql({sql});
        TForm27::bindMonth(view, kFirst.month(), kFirst.year());
        view.open();
        QStringList out;
        for (view.first(); !view.eof(); view.next()) {
            QStringList cells;
            for (int c = 0; c < view.fieldCount(); ++c)
                cells << view.fieldName(c) + "=" + view.text(view.fieldName(c));
            out << cells.join(" | ");
        }
        out.sort();
        return out;
    };
    const QStringList expected = rows(reference_reports::overallTimesheet());
    QVERIFY(expected.size() >= 4);
    QCOMPARE(rows(TForm27::viewSql(TForm27::Overall)), expected);
}

// The pay lines of the month, per worker and kind, are the records' good pieces at their prices and
// the household entries' hours at theirs, as the office has always multiplied them: the exact sums,
// the lines in kopecks and their number; one worker's lines are that worker's alone.
void PayStatementsTest::payLinesAreTheRecordsAndEntries() {
    const QDate next = kFirst.addMonths(1);
    auto rows = [&](const QString &sql) {
        QSqlQuery q = dm->ADO_DB.run(sql, {{"d1", kFirst}, {"d2", next}});
        QStringList out;
        while (q.next())
            out << QString("%1 %2: %3 / %4 / %5")
                       .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                            q.value(3).toString(), q.value(4).toString());
        return out;
    };
    const QStringList reference = rows(
        "select w, kind, sum(amount), sum(round(amount, 2)), count(*) from (select s.w_id::numeric as w, 1 "
        "as "
        "kind, (s.kol_vo-s.brak)*s.cena::numeric as amount from accounts_dep.smena s where s.data>=:d1 and "
        "s.data<:d2 union all select f.id_p, case f.id_o when 7777 then 2 else 3 end, f.cnt*f.price from "
        "accounts_dep.fatigue f where f.d_date>=:d1 and f.d_date<:d2 and f.id_o in (7777,7778)) x group by "
        "1, 2 "
        "order by 1, 2");
    QVERIFY(reference.size() >= 6);
    QCOMPARE(
        rows("select w_id, kind, sum(amount), sum(kopecks), count(*) from accounts_dep.pay_lines(cast(:d1 as "
             "date), cast(:d2 as date), null, null, true) group by 1, 2 order by 1, 2"),
        reference);
    const QStringList ofIvanov = rows(QString("select w_id, kind, sum(amount), sum(kopecks), count(*) from "
                                              "accounts_dep.pay_lines(cast(:d1 as date), cast(:d2 as date), "
                                              "array[%1::bigint]) group by 1, 2 order by 1, 2")
                                          .arg(ivanov));
    QVERIFY(!ofIvanov.isEmpty());
    QCOMPARE(ofIvanov, reference.filter(QRegularExpression(QString("^%1 ").arg(ivanov))));
}

QTEST_MAIN(PayStatementsTest)
#include "test_pay_statements.moc"
