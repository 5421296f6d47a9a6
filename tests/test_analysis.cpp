// "Анализ": known answers (norm fulfilment, records without norms, the Pareto's order and shares),
// each page's chart series equal to its table's rows, the reconciliations with "Табель сделка",
// "Общий табель" and the records on a month of awkward amounts, the states (no data, stopped,
// failed), the roles and the exports.
#include "app/main_window.h"
#include "core/connection_string.h"
#include "core/db_error.h"
#include "core/formatting.h"
#include "reports/analysis_window.h"
#include "reports/engine/query_rows.h"
#include "support/fixtures.h"
#include "support/test_program.h"
#include "support/workbook_reader.h"
#include "timesheet/month_rebuild.h"
#include "timesheet/monthly_timesheet.h"
#include "ui/data_module.h"
#include "ui/forms.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QProcess>
#include <QPushButton>
#include <QStackedBarSeries>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using fixtures::scalar;

namespace {
// Waits up to QProcess's default 30 seconds and returns standard output only, read as UTF-8; a
// program that does not start gives an empty string.
QString run(const QString &program, const QStringList &arguments) {
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput());
}
// The cell texts of column c in row order; every cell is expected to hold an item.
QStringList column(const QStandardItemModel *m, int c) {
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->item(r, c)->text();
    return out;
}
// Bar sets of the first bar series of any kind, stacked included; an empty list when the chart has
// none, as after a stopped build.
QList<QBarSet *> barSets(const QChart *chart) {
    for (QAbstractSeries *s : chart->series())
        if (auto *bars = qobject_cast<QAbstractBarSeries *>(s))
            return bars->barSets();
    return {};
}
QLineSeries *line(const QChart *chart) {
    for (QAbstractSeries *s : chart->series())
        if (auto *l = qobject_cast<QLineSeries *>(s))
            return l;
    return nullptr;
}
// Categories of the first category axis on the horizontal side; empty when there is none.
QStringList categories(const QChart *chart) {
    for (QAbstractAxis *a : chart->axes(Qt::Horizontal))
        if (auto *c = qobject_cast<QBarCategoryAxis *>(a))
            return c->categories();
    return {};
}
// Uses the program's own decimalText, so expected strings are formatted exactly as the tables
// format them.
QString text(double v, int decimals) {
    return decimalText(v, decimals);
}
} // namespace

class AnalysisTest : public QObject {
    Q_OBJECT
    AnalysisWindow *window = nullptr;
    TDataModule6 *dm = nullptr;
    // Ids of the workers made in initTestCase; every test reads them.
    int first = 0, second = 0, third = 0, ivanov = 0, petrov = 0;
    const QDate march{2026, 3, 1}, november{2026, 11, 1};

    // The period from a day up to (not including) another, as the statements take it; the
    // window's "по" is the day before.
    void period(const QDate &from, const QDate &to) {
        // For example, period(march, march.addMonths(1)) shows 01.03.2026 to 31.03.2026 in the
        // window.
        window->FromDate->setDate(from);
        window->ToDate->setDate(to.addDays(-1));
    }
    void worker(int id) {
        // The box's items carry qint64 data, so the id is wrapped as qint64 for findData to match
        // it.
        window->WorkerBox->setCurrentIndex(window->WorkerBox->findData(QVariant::fromValue<qint64>(id)));
    }
    // i picks among a page's tables and charts; Defects and Earnings each have a second one.
    QStandardItemModel *model(AnalysisPage *page, int i = 0) { return page->models[i]; }
    QChart *chart(AnalysisPage *page, int i = 0) { return page->charts[i]->chart(); }

private slots:
    void initTestCase();
    void init();
    void normsKnownAnswers();
    void paretoOrderAndShares();
    void seriesEqualTheirTables();
    void reconcileWithTheTimesheets();
    void statesOfAPage();
    void rolesAndAccounts();
    void exports();
    void theLastDayIsIncluded();
    void figuresRoundedOnce();
    void earningsChartsReadRight();
    void keyboardAndScreenReader();
    void russianCountsAndNumbers_data();
    void russianCountsAndNumbers();
};

void AnalysisTest::initTestCase() {
    // All tests share one database, piecework_analysis, and the program's "today" of 11.12.2026.
    testing::startProgram("analysis");
    testing::setToday(QDate(2026, 12, 11));
    dm = forms().DataModule6;
    window = forms().Analysis;
    // Known answers, in March: a row whose lowest norm is 100 pieces a shift.
    first = fixtures::worker("Абрамов А.А.");
    second = fixtures::worker("Борисов Б.Б.");
    third = fixtures::worker("Васильев В.В.");
    const qint64 shelves = fixtures::group("Стеллажи"), frames = fixtures::group("Рамы");
    const qint64 shelf = fixtures::product("СТ-1", shelves), frame = fixtures::product("РМ-1", frames);
    const int cut = fixtures::priceRow(shelf, fixtures::operationType("Резка"), 0, 10);
    const int bend = fixtures::priceRow(frame, fixtures::operationType("Гибка"), 0, 5);
    const int weld = fixtures::priceRow(shelf, fixtures::operationType("Сварка"), 0, 7);
    const int assembly = fixtures::priceRow(shelf, fixtures::operationType("Сборка"), 0, 3);
    // Cutting's first norm becomes 100 pieces and a second norm of 150 is added, so its lowest
    // norm is 100; the other three rows get norm 0, which the page counts as having no norm.
    fixtures::exec(QString("update accounts_dep.norm set norma=100 where o_id=%1").arg(cut));
    fixtures::exec(
        QString("insert into accounts_dep.norm(o_id, price, norma, prize) values (%1, 12, 150, 0)").arg(cut));
    fixtures::exec(QString("update accounts_dep.norm set norma=0 where o_id in (%1, %2, %3)")
                       .arg(assembly)
                       .arg(bend)
                       .arg(weld));
    using fixtures::record;
    // 120 good pieces in 8 hours: 120 %; the same in 4 hours: 240 %.
    record({.worker = first,
            .priceRow = cut,
            .date = QDate(2026, 3, 3),
            .quantity = 123,
            .defects = 3,
            .hours = 8});
    // 120 good pieces in 4 hours, against 100 per 8-hour shift, means 50 were expected and 240 %
    // was done.
    record({.worker = second, .priceRow = cut, .date = QDate(2026, 3, 4), .quantity = 120, .hours = 4});
    // Defects 3 (cutting, above), 2 (bending), 1 (welding); these and an assembly have no norm.
    record({.worker = third,
            .priceRow = bend,
            .date = QDate(2026, 3, 5),
            .quantity = 10,
            .defects = 2,
            .hours = 2});
    record({.worker = third,
            .priceRow = weld,
            .date = QDate(2026, 3, 5),
            .shift = 2,
            .quantity = 10,
            .defects = 1,
            .hours = 2});
    // The bending, welding and assembly records are the three records without norms; the defects
    // of the Pareto page come from the first three records, with 3, 2 and 1.
    record({.worker = third, .priceRow = assembly, .date = QDate(2026, 3, 6), .quantity = 5, .hours = 1});

    // The awkward month, in November: four-decimal prices, a day off, night and overtime records,
    // household and average-piece entries of day and night.
    ivanov = fixtures::worker("Иванов И.И.");
    petrov = fixtures::worker("Петров П.П.");
    const int odd = fixtures::priceRow(shelf, fixtures::operationType("Покраска"), 0, 12.1563);
    // Each record carries its own price, which differs from its price row's 12.1563, so figures
    // that follow the records' prices differ from ones that follow the price list.
    record({.worker = ivanov,
            .priceRow = odd,
            .date = november,
            .quantity = 8,
            .defects = 1,
            .hours = 8,
            .price = 24.3125});
    record({.worker = ivanov,
            .priceRow = odd,
            .date = QDate(2026, 11, 2),
            .shift = 3,
            .quantity = 9,
            .hours = 8,
            .price = 12.0517});
    record({.worker = ivanov,
            .priceRow = odd,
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
    record({.worker = petrov,
            .priceRow = cut,
            .date = QDate(2026, 11, 15),
            .quantity = 3,
            .defects = 2,
            .hours = 2,
            .price = 1.2345});
    // This December record falls outside November, so November's totals must leave it out.
    record({.worker = ivanov, .priceRow = odd, .date = QDate(2026, 12, 1), .quantity = 5, .price = 100});
    using fixtures::entry;
    // 7777 entries are household work and 7778 are average-piece work; one of them is a night
    // entry.
    entry({.worker = ivanov,
           .group = shelves,
           .type = 7777,
           .date = QDate(2026, 11, 3),
           .hours = 3,
           .price = 33.33});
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
    entry({.worker = petrov,
           .group = shelves,
           .type = 7778,
           .date = QDate(2026, 11, 20),
           .hours = 8,
           .price = 45.125});
    // Rebuilds November 2026's timesheet rows from the records and entries above, before the
    // window first builds anything.
    RebuildShiftRows(*dm, 11, 2026, nullptr);
    RebuildHouseholdRows(*dm, 11, 2026, nullptr);
    // Any modal dialog opened while the window launches is rejected by this script.
    testing::onModal([](QDialog *) { return int(QDialog::Rejected); });
    // The window starts on the whole of March 2026.
    window->launch(march, march.addMonths(1).addDays(-1));
}

void AnalysisTest::init() {
    testing::messages().clear();
    AnalysisWindow::setRunner(nullptr);
    // Every test starts with the first item of each filter box, the default runner and March,
    // whatever the previous test left behind.
    window->WorkerBox->setCurrentIndex(0);
    window->GroupBox->setCurrentIndex(0);
    window->OperationBox->setCurrentIndex(0);
    period(march, march.addMonths(1));
}

void AnalysisTest::normsKnownAnswers() {
    QVERIFY(window->build(window->Norms));
    const QStandardItemModel *m = model(window->Norms);
    // Each worker's line, then the worker's operations.
    QCOMPARE(column(m, 0).mid(0, 2), (QStringList{"Абрамов А.А.", ""}));
    // Rows run worker line, then that worker's operations: Абрамов's 120 % twice, then Борисов's
    // 240 % twice. Абрамов's 120 comes from 123 minus 3 defects against 100 in 8 hours.
    QCOMPARE(column(m, 4).mid(0, 4), (QStringList{text(120, 1), text(120, 1), text(240, 1), text(240, 1)}));
    QCOMPARE(m->item(2, 3)->text(), "50"); // 100 x 4 / 8 expected, whole pieces
    QVERIFY2(window->Norms->State->text().contains("Без норм: 3 записи."),
             qPrintable(window->Norms->State->text()));
    QVERIFY(window->Norms->State->text().contains("выше 150 % (проверьте часы): 1 рабочий."));
    // The chart: highest first, 240 % marked above 150 %, 120 % within, a line at 100 %.
    const QChart *c = chart(window->Norms);
    // The chart sorts highest first, the reverse of the table, so Борисов comes first.
    QCOMPARE(categories(c).mid(0, 2), (QStringList{"Борисов Б.Б.", "Абрамов А.А."}));
    const QList<QBarSet *> sets = barSets(c);
    QCOMPARE(sets.size(), 3);
    QCOMPARE(sets[2]->label(), "выше 150 %");
    // Each worker's value sits in one set, 240 in the "above 150 %" set at index 0 and 120 in the
    // middle set at index 1; the other sets hold zeros there.
    QCOMPARE(sets[2]->at(0), 240.0);
    QCOMPARE(sets[1]->at(1), 120.0);
    QCOMPARE(line(c)->at(0).y(), 100.0);
}

void AnalysisTest::paretoOrderAndShares() {
    QVERIFY(window->build(window->Defects));
    const QStandardItemModel *m = model(window->Defects);
    QCOMPARE(column(m, 0), (QStringList{"Резка", "Гибка", "Сварка"}));
    QCOMPARE(column(m, 1), (QStringList{"3", "2", "1"}));
    // Total defects 6: cumulative shares 3/6 = 50, 5/6 = 83.3 and 6/6 = 100.
    QCOMPARE(column(m, 3), (QStringList{text(50, 1), text(83.3, 1), text(100, 1)}));
    const QChart *c = chart(window->Defects);
    QCOMPARE(line(c)->at(1).y(), 83.3);
    // By product group: the shelves' 4 before the frames' 2.
    window->ParetoBox->setCurrentIndex(1);
    QCOMPARE(column(m, 0), (QStringList{"Стеллажи", "Рамы"}));
    QCOMPARE(column(m, 3), (QStringList{text(66.7, 1), text(100, 1)}));
    window->ParetoBox->setCurrentIndex(0);
    // The rate per worker: 3 of 123 pieces.
    const QStandardItemModel *workers = model(window->Defects, 1);
    QCOMPARE(workers->item(0, 0)->text(), "Абрамов А.А.");
    // 3 of 123 is 2.439 %, shown at one decimal as 2.4.
    QCOMPARE(workers->item(0, 3)->text(), text(2.44, 1));
}

// Every page's chart holds exactly its table's numbers, read back from the chart's objects.
void AnalysisTest::seriesEqualTheirTables() {
    period(november, november.addMonths(1));
    for (AnalysisPage *page : {window->Output, window->Norms, window->Defects, window->Earnings})
        QVERIFY(window->build(page));
    {
        const QStandardItemModel *m = model(window->Output);
        const QList<QBarSet *> sets = barSets(chart(window->Output));
        QCOMPARE(categories(chart(window->Output)).size(), m->rowCount());
        for (int r = 0; r < m->rowCount(); ++r) {
            // Output's four bar sets are columns 6 to 9, compared at 2 decimals, and its line is
            // column 11, compared as QString::number prints it.
            for (int s = 0; s < 4; ++s)
                QCOMPARE(text(sets[s]->at(r), 2), m->item(r, 6 + s)->text());
            QCOMPARE(QString::number(line(chart(window->Output))->at(r).y()), m->item(r, 11)->text());
        }
    }
    {
        const QStandardItemModel *m = model(window->Norms);
        QMap<QString, QString> table, drawn;
        // Only worker rows with a figure enter the map; operation rows have an empty first cell,
        // and "—" marks a worker without norms.
        for (int r = 0; r < m->rowCount(); ++r)
            if (!m->item(r, 0)->text().isEmpty() && m->item(r, 4)->text() != "—")
                table[m->item(r, 0)->text()] = m->item(r, 4)->text();
        const QStringList names = categories(chart(window->Norms));
        const QList<QBarSet *> sets = barSets(chart(window->Norms));
        for (int i = 0; i < names.size(); ++i)
            drawn[names[i]] = text(sets[0]->at(i) + sets[1]->at(i) + sets[2]->at(i), 1);
        QCOMPARE(drawn, table);
    }
    {
        const QStandardItemModel *m = model(window->Defects);
        const QList<QBarSet *> sets = barSets(chart(window->Defects));
        QCOMPARE(categories(chart(window->Defects)), column(m, 0));
        for (int r = 0; r < m->rowCount(); ++r) {
            QCOMPARE(QString::number(sets[0]->at(r)), m->item(r, 1)->text());
            QCOMPARE(text(line(chart(window->Defects))->at(r).y(), 1), m->item(r, 3)->text());
        }
    }
    {
        // The second model and chart of Earnings are the months: money in column 1 and the line in
        // column 2.
        const QStandardItemModel *months = model(window->Earnings, 1);
        const QList<QBarSet *> money = barSets(chart(window->Earnings, 1));
        QCOMPARE(categories(chart(window->Earnings, 1)), column(months, 0));
        for (int r = 0; r < months->rowCount(); ++r) {
            QCOMPARE(text(money[0]->at(r), 2), months->item(r, 1)->text());
            QCOMPARE(QString::number(line(chart(window->Earnings, 1))->at(r).y()),
                     months->item(r, 2)->text());
        }
        // The histogram counts every worker of the table who has hours, once.
        const QList<QBarSet *> bins = barSets(chart(window->Earnings));
        // Each bin counts workers, so the sum over all sets and bins must equal the number of
        // table rows with positive hours in column 2.
        double counted = 0;
        for (QBarSet *s : bins)
            for (int i = 0; i < s->count(); ++i)
                counted += s->at(i);
        int withHours = 0;
        for (int r = 0; r < model(window->Earnings)->rowCount(); ++r)
            withHours += model(window->Earnings)->item(r, 2)->text().toInt() > 0;
        QCOMPARE(int(counted), withHours);
    }
}

// On the awkward month: a worker's output money is "Табель сделка"'s piece money, the defects are
// the records', and each worker's money and hours are "Общий табель"'s.
void AnalysisTest::reconcileWithTheTimesheets() {
    period(november, november.addMonths(1));
    TForm27 &views = *forms().Form27;
    // Reads hours and money per worker id as Form27 shows them for the month of 15.11.2026. Money
    // goes through moneyText, the same formatting the analysis tables use, and the view is closed
    // after reading.
    auto viewRows = [&](TForm27::Mode mode) {
        QMap<int, QPair<QString, QString>> out; // worker -> (hours, money)
        views.prepare(mode, QDate(2026, 11, 15));
        Dataset &v = *views.CurrentView;
        for (v.first(); !v.eof(); v.next())
            out[v.asInt("id")] = {v.text("i_time"), moneyText(v.value("f_price"))};
        v.close();
        return out;
    };
    const auto piece = viewRows(TForm27::Piecework), overall = viewRows(TForm27::Overall);
    // A period of three months is drawn by month: November's row holds the worker's month.
    for (int w : {ivanov, petrov}) {
        worker(w);
        // A three-month period starting in November: row 0 must be November, and its column 10
        // must equal the worker's piece money.
        period(november, november.addMonths(3));
        QVERIFY(window->build(window->Output));
        QCOMPARE(model(window->Output)->item(0, 0)->text(), "11.2026");
        QCOMPARE(model(window->Output)->item(0, 10)->text(), piece.value(w).second);
    }
    period(november, november.addMonths(1));
    window->WorkerBox->setCurrentIndex(0);
    QVERIFY(window->build(window->Defects));
    qint64 defects = 0;
    for (int r = 0; r < model(window->Defects)->rowCount(); ++r)
        defects += model(window->Defects)->item(r, 1)->text().toLongLong();
    // The Pareto rows' defects must add up to the raw brak sum of November; the bounds leave out
    // the December record.
    QCOMPARE(defects, scalar("select sum(brak) from accounts_dep.smena where data>='2026-11-01' and "
                             "data<'2026-12-01'")
                          .toLongLong());
    QVERIFY(window->build(window->Earnings));
    const QStandardItemModel *m = model(window->Earnings);
    for (int r = 0; r < m->rowCount(); ++r) {
        // Earnings rows are matched by name; the count check below makes sure no worker other than
        // the two November workers has a row.
        const int w = m->item(r, 0)->text() == "Иванов И.И." ? ivanov : petrov;
        QCOMPARE(m->item(r, 2)->text().toDouble(), overall.value(w).first.toDouble());
        QCOMPARE(m->item(r, 1)->text(), overall.value(w).second);
    }
    QCOMPARE(m->rowCount(), 2);
}

void AnalysisTest::statesOfAPage() {
    // Nothing in the period.
    period(QDate(2025, 1, 1), QDate(2025, 2, 1));
    QVERIFY(window->build(window->Output));
    QCOMPARE(window->Output->State->text(), "Нет данных за период");
    QVERIFY(barSets(chart(window->Output)).isEmpty());
    QCOMPARE(model(window->Output)->rowCount(), 0);
    // A period backwards is refused with a message.
    period(march.addMonths(1), march);
    QVERIFY(!window->build(window->Output));
    QVERIFY(testing::messages().shown.last().text.contains("позже его конца"));
    // Stopped: the page says so and shows nothing.
    period(march, march.addMonths(1));
    // A runner that returns an empty optional acts as a stopped build.
    AnalysisWindow::setRunner([](const AnalysisStatement &, const QStringList &, const QString &) {
        return std::optional<AnalysisTable>();
    });
    QVERIFY(!window->build(window->Norms));
    QCOMPARE(window->Norms->State->text(), "Построение остановлено: данные не показаны.");
    QVERIFY(barSets(chart(window->Norms)).isEmpty());
    QVERIFY(!window->Norms->SavePng->isEnabled());
    // Failed: the page says so, the error goes on to the handler.
    AnalysisWindow::setRunner(
        [](const AnalysisStatement &, const QStringList &, const QString &) -> std::optional<AnalysisTable> {
            throw DbError("Соединение с сервером потеряно");
        });
    // The failure reaches the caller as the DbError itself, after the page has set its state and
    // emptied its table.
    bool thrown = false;
    try {
        window->build(window->Norms);
    } catch (const DbError &) {
        thrown = true;
    }
    QVERIFY(thrown);
    QVERIFY(window->Norms->State->text().startsWith("Не построено"));
    QCOMPARE(model(window->Norms)->rowCount(), 0);
}

// The reader and the administrator have it and their accounts may run every page; the foreman and
// the warehouse do not see it.
void AnalysisTest::rolesAndAccounts() {
    TForm1 &main = *forms().Form1;
    const struct {
        Role role;
        bool sees;
    } cases[] = {{Role::ReportReader, true},
                 {Role::Administrator, true},
                 {Role::Foreman, false},
                 {Role::Warehouse, false}};
    for (const auto &c : cases) {
        // Each role is applied to the main form in turn, and the N23 menu item must be shown only
        // for the reader and the administrator.
        main.applyRole(c.role);
        QCOMPARE(main.N23->isVisible(), c.sees);
    }
    for (const QString role : {"reader", "admin"}) {
        // A login is made in each group role with its own connection. The runner is replaced so
        // that every page's statement runs with that role's rights, and each page must still build
        // with rows.
        const QString account = "piecework_test_analysis_" + role;
        fixtures::exec(QString("drop role if exists %1").arg(account));
        fixtures::exec(
            QString("create role %1 login password 'пароль' in role piecework_%2").arg(account, role));
        ConnectionSettings s;
        s.server = "127.0.0.1";
        s.database = "piecework_analysis";
        s.user = account;
        s.password = "пароль";
        Database db("analysis_" + role);
        db.connect(connectionString(s));
        AnalysisWindow::setRunner(
            [&db](const AnalysisStatement &st, const QStringList &columns, const QString &) {
                QueryRows rows(db, st.sql, st.params);
                return std::optional<AnalysisTable>(readAnalysisTable(rows, columns));
            });
        for (AnalysisPage *page : {window->Output, window->Norms, window->Defects, window->Earnings})
            QVERIFY2(window->build(page) && model(page)->rowCount() > 0,
                     qPrintable(role + ": " + page->name));
        // The runner is reset and the connection closed before the login is dropped, so later
        // tests use the program's own connection again.
        AnalysisWindow::setRunner(nullptr);
        db.close();
        fixtures::exec(QString("drop role %1").arg(account));
    }
}

void AnalysisTest::exports() {
    // Exports go to the desk's home, and the workbook handed to the spreadsheet viewer is recorded
    // in opened, not opened.
    testing::ExportDesk desk;
    QTemporaryDir out;
    window->show();
    for (AnalysisPage *page : {window->Output, window->Norms, window->Defects, window->Earnings}) {
        window->Pages->setCurrentWidget(page);
        QVERIFY(window->build(page));
        const QString png = out.filePath(page->name + ".png"), pdf = out.filePath(page->name + ".pdf");
        QVERIFY(page->savePng(png));
        QVERIFY(!QImage(png).isNull());
        // The picture carries a heading above its charts.
        QVERIFY(QImage(png).height() > page->charts[0]->height());
        QVERIFY(page->savePdf(pdf));
        // The PDF: the heading, the charts as vectors (their titles are text, no picture in it) and
        // the table beneath.
        const QString pdfText = run("pdftotext", {pdf, "-"}).simplified();
        QVERIFY2(pdfText.contains("Анализ. " + page->name), qPrintable(page->name));
        QVERIFY2(pdfText.contains(page->charts[0]->chart()->title()), qPrintable(pdfText.left(400)));
        QVERIFY2(pdfText.contains(model(page)->headerData(0, Qt::Horizontal).toString()),
                 qPrintable(pdfText.left(400)));
        QVERIFY2(pdfText.contains(model(page)->item(0, 0)->text().simplified()),
                 qPrintable(pdfText.left(400)));
        QCOMPARE(run("pdfimages", {"-list", pdf}).split('\n', Qt::SkipEmptyParts).size(), 2); // headings only
        QVERIFY(run("pdfinfo", {pdf}).contains("Piecework"));
        page->exportTables();
        QVERIFY(!desk.viewer.opened.isEmpty());
        // The last handed-over workbook is read back: the title in row 1, the headers in row 3,
        // the first data row in row 4, with column 2 compared as a number.
        const WorkbookContents book = readWorkbook(desk.viewer.opened.last());
        QVERIFY(book.ok);
        QCOMPARE(book.cell(1, 1).text, page->title);
        QCOMPARE(book.cell(3, 1).text, model(page)->headerData(0, Qt::Horizontal).toString());
        QCOMPARE(book.cell(4, 2).text.toDouble(), model(page)->item(0, 1)->text().toDouble());
    }
    window->hide();
}

// "по" is the last day taken: a one-day period is that day, in the window and its titles.
void AnalysisTest::theLastDayIsIncluded() {
    // From and to are the same day, so the period covers exactly 15.11.2026, which has records
    // from Иванов and Петров.
    window->FromDate->setDate(QDate(2026, 11, 15));
    window->ToDate->setDate(QDate(2026, 11, 15));
    QCOMPARE(window->CoveredDays->text(), "(1 день)");
    QVERIFY(window->build(window->Output));
    QVERIFY2(window->Output->State->text() != "Нет данных за период",
             qPrintable(window->Output->State->text()));
    QVERIFY2(window->Output->title.contains("с 15.11.2026 по 15.11.2026 (1 день)"),
             qPrintable(window->Output->title));
}

// The period's sum is its exact sum rounded once, not the sum of its rounded days (two days of
// half a kopeck each: 0,01, not 0,02); a defect rate is rounded once (8 of 1467 is 0,5 %, not the
// 0,55 % of the statement rounded again to 0,6).
void AnalysisTest::figuresRoundedOnce() {
    const int worker = fixtures::worker("Полушкин П.П.");
    const int row = fixtures::priceRow(fixtures::product("ПШ-1"), fixtures::operationType("Полировка"), 0, 1);
    // Two days at half a kopeck each: the exact sum is 0.01. Rounding each day first would give
    // 0.01 + 0.01 = 0.02.
    for (const QDate &d : {QDate(2025, 6, 10), QDate(2025, 6, 11)})
        fixtures::record(
            {.worker = worker, .priceRow = row, .date = d, .quantity = 1, .hours = 1, .price = 0.005});
    // Price 0 keeps the money unchanged while adding 1467 pieces with 8 defects, about 0.545 %,
    // which rounds once to 0.5.
    fixtures::record({.worker = worker,
                      .priceRow = row,
                      .date = QDate(2025, 6, 12),
                      .quantity = 1467,
                      .defects = 8,
                      .hours = 8,
                      .price = 0});
    window->FromDate->setDate(QDate(2025, 6, 1));
    window->ToDate->setDate(QDate(2025, 6, 30));
    QVERIFY(window->build(window->Output));
    QVERIFY2(window->Output->State->text().endsWith("сумма 0,01 р."),
             qPrintable(window->Output->State->text()));
    QVERIFY(window->build(window->Defects));
    const QStandardItemModel *byWorker = model(window->Defects, 1);
    QCOMPARE(byWorker->rowCount(), 1);
    QCOMPARE(byWorker->item(0, 3)->text(), text(0.5, 1));
    // The records are deleted again, so tests run after this one see only initTestCase's data.
    fixtures::exec(QString("delete from accounts_dep.smena where w_id=%1").arg(worker));
}

// The year's chart shows all twelve months, also for a period without work; the histogram has no
// "chosen worker" bar when none is chosen, keeps its labels whole, and the axes group digits.
void AnalysisTest::earningsChartsReadRight() {
    // February 2026 has no work, yet the year's chart still shows twelve months, and March, at
    // index 2, has money from the March records.
    period(QDate(2026, 2, 1), QDate(2026, 3, 1));
    QVERIFY(window->build(window->Earnings));
    QCOMPARE(window->Earnings->State->text(), "Нет данных за период");
    QCOMPARE(categories(chart(window->Earnings, 1)).size(), 12);
    QCOMPARE(categories(chart(window->Earnings, 1)).value(2), "03.2026");
    QVERIFY(barSets(chart(window->Earnings, 1)).value(0)->at(2) > 0);
    QCOMPARE(model(window->Earnings, 1)->rowCount(), 12);
    period(november, november.addMonths(1));
    QVERIFY(window->build(window->Earnings));
    const QList<QBarSet *> sets = barSets(chart(window->Earnings));
    // init left the worker box on its first item, so the histogram has a single set, "Рабочих",
    // with no bar for a chosen worker.
    QCOMPARE(sets.size(), 1);
    QCOMPARE(sets[0]->label(), "Рабочих");
    for (QAbstractAxis *a : chart(window->Earnings)->axes(Qt::Horizontal))
        QVERIFY(!a->truncateLabels());
    // Numbers on the months chart are localized in Russian, which groups their digits.
    QVERIFY(chart(window->Earnings, 1)->localizeNumbers());
    QCOMPARE(chart(window->Earnings, 1)->locale().language(), QLocale::Russian);
}

// By keys on the shown window: Tab leaves a page's table, Ctrl+Tab switches pages from it, the
// status line is in the Tab order, the charts are named by their titles, and every button has
// its letter.
void AnalysisTest::keyboardAndScreenReader() {
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QApplication::setActiveWindow(window);
    window->Pages->setCurrentWidget(window->Norms);
    QVERIFY(window->build(window->Norms));
    QTableView *table = window->Norms->tables[0];
    // Tab leaves the table for the page's PNG button instead of moving between cells.
    table->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), table);
    QTest::keyClick(table, Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != table);
    QCOMPARE(QApplication::focusWidget(), window->Norms->SavePng);
    table->setFocus(Qt::TabFocusReason);
    // Ctrl+Tab from the table turns to the next page, Defects after Norms.
    QTest::keyClick(table, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(window->Pages->currentWidget(), window->Defects);
    // The status line is reached by Shift+Tab from the table.
    window->Pages->setCurrentWidget(window->Norms);
    table->setFocus(Qt::TabFocusReason);
    QTest::keyClick(table, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), window->Norms->State);
    QCOMPARE(window->Norms->charts[0]->accessibleName(), "Нормы: Выполнение норм по рабочим");
    // Every push button in the window must carry an & mnemonic in its text.
    for (QPushButton *b : window->findChildren<QPushButton *>())
        QVERIFY2(b->text().contains('&'), qPrintable(b->text()));
    window->hide();
}

void AnalysisTest::russianCountsAndNumbers_data() {
    QTest::addColumn<qint64>("n");
    QTest::addColumn<QString>("days");
    // 1 and 21 take "день"; 2 and 22 take "дня"; 5, 11, 14, 111 and 0 take "дней". 11 and 111 take
    // the plural although they end in 1.
    for (const auto &[n, text] : QList<QPair<qint64, QString>>{{1, "1 день"},
                                                               {2, "2 дня"},
                                                               {5, "5 дней"},
                                                               {11, "11 дней"},
                                                               {14, "14 дней"},
                                                               {21, "21 день"},
                                                               {22, "22 дня"},
                                                               {111, "111 дней"},
                                                               {0, "0 дней"}})
        QTest::newRow(qPrintable(text)) << n << text;
}

void AnalysisTest::russianCountsAndNumbers() {
    QFETCH(qint64, n);
    QFETCH(QString, days);
    QCOMPARE(countText(n, "день", "дня", "дней"), days);
    // Thousands are grouped with a no-break space and decimals follow a comma: 1167533.505 at 2
    // decimals is expected as 1 167 533,51.
    QCOMPARE(russianNumber(1167533.505, 2), QString("1\u00a0167\u00a0533,51"));
    QCOMPARE(russianNumber(-1500000, 0), QString("-1\u00a0500\u00a0000"));
    QCOMPARE(russianNumber(999.5, 1), QString("999,5"));
}

// QTEST_MAIN creates the application and runs the slots: initTestCase once, then init before each
// test.
QTEST_MAIN(AnalysisTest)
#include "test_analysis.moc"
