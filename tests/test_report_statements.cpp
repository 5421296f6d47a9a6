// The summary reports' statements as the program sends them give the same rows as the office's
// original statements (kept in support/reference_reports.h), every column, both directions, on a
// month with the awkward cases: household and average-piece work by day and by night and on days
// off, several groups per worker, workers without household work and with household work only,
// two workers of one name, prices with four decimals, defects, and records just outside the month.
// The worker reports read in portions of workers give the same rows in the same order as the
// statement read whole, on the same month with more awkward workers: one without a name, one whose
// code the company gave a second person of another name, and names that differ in letter case.
#include "reports/engine/background_rows.h"
#include "reports/engine/query_rows.h"
#include "reports/summary_report_layouts.h"
#include "support/fixtures.h"
#include "support/reference_reports.h"
#include "support/test_program.h"
#include "ui/data_module.h"
#include "ui/forms.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

class ReportStatementsTest : public QObject {
    Q_OBJECT
    const QDate first{2024, 3, 1};
    const QDate next{2024, 4, 1};

    // Each row as "column=value" texts of the reference's columns, numbers to 6 decimals.
    QStringList rows(const QStringList &sql, int parameters, const QStringList &columns = {}) {
        SqlParams params;
        for (int k = 1; k <= parameters; ++k)
            params.append({QString("data%1").arg(k), k % 2 ? first : next});
        QSqlQuery q = forms().DataModule6->ADO_DB.run(sql.join('\n'), params);
        const QSqlRecord rec = q.record();
        QStringList names = columns;
        if (names.isEmpty())
            for (int i = 0; i < rec.count(); ++i)
                names << rec.fieldName(i).toLower();
        QStringList out;
        while (q.next()) {
            QStringList cells;
            for (const QString &name : names) {
                const QVariant v = q.value(rec.indexOf(name));
                bool number = false;
                const double d = v.toString().toDouble(&number);
                cells << name + "=" +
                             (v.isNull() ? "null"
                              : number   ? QString::number(d, 'f', 6)
                                         : v.toString());
            }
            out << cells.join(" | ");
        }
        out.sort();
        return out;
    }
    QStringList columnsOf(const QStringList &sql, int parameters) {
        QStringList names;
        const QStringList one = rows(sql, parameters);
        if (!one.isEmpty())
            for (const QString &cell : one.first().split(" | "))
                names << cell.section('=', 0, 0);
        return names;
    }

    SqlParams period(int parameters) const {
        SqlParams params;
        for (int k = 1; k <= parameters; ++k)
            params.append({QString("data%1").arg(k), k % 2 ? first : next});
        return params;
    }
    // The rows as the report engine reads them, every column, numbers to 6 decimals.
    // order: the values of these columns of each row, in the order read.
    static QStringList read(ReportRows &rows, const QStringList &orderColumns, QStringList &order) {
        QStringList out;
        while (rows.next()) {
            QStringList key;
            for (const QString &name : orderColumns) {
                const QVariant v = rows.current(rows.fieldIndex(name));
                key << (v.isNull() ? QString("null") : v.toString());
            }
            order << key.join(" | ");
            QStringList cells;
            for (int i = 0; i < rows.fieldCount(); ++i) {
                const QVariant v = rows.current(i);
                cells << (v.isNull()        ? QString("null")
                          : rows.numeric(i) ? QString::number(v.toString().toDouble(), 'f', 6)
                                            : v.toString());
            }
            out << cells.join(" | ");
        }
        return out;
    }

private slots:
    void initTestCase();
    void sameRowsAsTheOriginals_data();
    void sameRowsAsTheOriginals();
    void portionsGiveTheWholeStatementsRows_data();
    void portionsGiveTheWholeStatementsRows();
    void oneSnapshotPerReport_data();
    void oneSnapshotPerReport();
};

void ReportStatementsTest::initTestCase() {
    testing::startProgram("report_statements");
    const qint64 shelves = fixtures::group("Стеллажи"), cabinets = fixtures::group("Шкафы");
    const qint64 shelf = fixtures::product("СТ-1", shelves), cabinet = fixtures::product("ШК-2", cabinets);
    const qint64 blank = fixtures::product("ЗГ-3", shelves);
    const int cut = fixtures::priceRow(shelf, fixtures::operationType("Резка"), 0, 12.3457);
    const int paint = fixtures::priceRow(cabinet, fixtures::operationType("ПОКРАСКА"), 0, 7.125);
    const int bend = fixtures::priceRow(blank, fixtures::operationType("Гибка"), 1, 0.3333);
    const int elder = fixtures::worker("Кузнецов К.К."), younger = fixtures::worker("Кузнецов К.К.");
    const int noHousehold = fixtures::worker("Андреев А.А."),
              onlyHousehold = fixtures::worker("Борисов Б.Б.");
    int day = 1;
    for (int w : {elder, younger, noHousehold}) {
        for (int row : {cut, paint, bend}) {
            for (int shift : {1, 3, 4}) {
                fixtures::record(
                    {.worker = w,
                     .priceRow = row,
                     .date = QDate(2024, 3, 1 + day % 28),
                     .shift = shift,
                     .quantity = 3 + day % 7,
                     .defects = day % 3,
                     .hours = 1 + day % 8,
                     .color = row == paint ? 1013 : (day % 4 == 0 ? 1 : 0),
                     .price = row == cut ? 12.3457 * (day % 2 ? 2 : 1) : (row == paint ? 7.125 : 0.3333)});
                ++day;
            }
        }
    }
    // Just outside the month on both sides.
    fixtures::record({.worker = elder, .priceRow = cut, .date = QDate(2024, 2, 29), .price = 99});
    fixtures::record({.worker = elder, .priceRow = cut, .date = next, .price = 99});
    for (int w : {elder, younger, onlyHousehold}) {
        for (int type : {7777, 7778}) {
            fixtures::entry({.worker = w,
                             .group = shelves,
                             .type = type,
                             .date = QDate(2024, 3, 4),
                             .hours = 2,
                             .price = 150.55});
            fixtures::entry({.worker = w,
                             .group = cabinets,
                             .type = type,
                             .date = QDate(2024, 3, 9),
                             .hours = 3,
                             .price = 301.1,
                             .night = 1,
                             .holiday = 1});
        }
    }
    // A worker without a name (sorted last), a company person of another name under the elder's
    // code (his records show under both names), and a name in small letters; a product without a
    // group (sorted last) and two products of one mark in a group (their records make one line).
    const int nameless = fixtures::worker("Безымянный"), lower = fixtures::worker("кузнецов к.к.");
    fixtures::exec(QString("update cmn_contractor.person set s_caption=null where id=%1").arg(nameless));
    fixtures::exec(
        QString(
            "insert into cmn_contractor.person(id, s_caption, s_code) values (900000000000001, 'Яшин Я.Я.', "
            "' %1')")
            .arg(elder));
    const qint64 loose = fixtures::product("БГ-1", 0), twin = fixtures::product("СТ-1", shelves);
    const int looseCut = fixtures::priceRow(loose, fixtures::operationType("Резка"), 0, 1.5);
    const int twinCut = fixtures::priceRow(twin, fixtures::operationType("Резка"), 0, 12.3457);
    for (int w : {nameless, lower})
        for (int row : {cut, bend, looseCut, twinCut})
            fixtures::record({.worker = w, .priceRow = row, .date = QDate(2024, 3, 11), .quantity = 4});
    fixtures::entry(
        {.worker = nameless, .group = shelves, .date = QDate(2024, 3, 12), .hours = 1, .price = 10});
    fixtures::entry(
        {.worker = elder, .group = shelves, .date = QDate(2024, 2, 28), .hours = 5, .price = 1000});
    fixtures::entry({.worker = elder, .group = shelves, .date = next, .hours = 5, .price = 1000});
}

void ReportStatementsTest::sameRowsAsTheOriginals_data() {
    QTest::addColumn<QStringList>("reference");
    QTest::addColumn<int>("referenceParameters");
    QTest::addColumn<int>("report");
    QTest::newRow("by workers") << reference_reports::byWorkers << 12 << 16;
    QTest::newRow("by products") << reference_reports::byProducts << 2 << 17;
    QTest::newRow("detailed by workers") << reference_reports::detailedByWorkers << 18 << 20;
    QTest::newRow("detailed by products") << reference_reports::detailedByProducts << 2 << 21;
}

void ReportStatementsTest::sameRowsAsTheOriginals() {
    QFETCH(QStringList, reference);
    QFETCH(int, referenceParameters);
    QFETCH(int, report);
    const SummaryReport &r =
        report == 16 ? TForm16() : (report == 17 ? TForm17() : (report == 20 ? TForm20() : TForm21()));
    const QStringList columns = columnsOf(reference, referenceParameters);
    QVERIFY(!columns.isEmpty());
    const QStringList expected = rows(reference, referenceParameters);
    const QStringList actual = rows(r.sql, r.parameters, columns);
    QVERIFY(expected.size() >= 3);
    for (const QString &row : expected)
        QVERIFY2(actual.contains(row), qPrintable("missing: " + row));
    for (const QString &row : actual)
        QVERIFY2(expected.contains(row), qPrintable("extra: " + row));
    QCOMPARE(actual, expected);
}

void ReportStatementsTest::portionsGiveTheWholeStatementsRows_data() {
    QTest::addColumn<int>("report");
    QTest::addColumn<int>("firstKeys");
    QTest::addColumn<int>("keys");
    QTest::addColumn<QStringList>("order"); // the leading columns of the statement's order
    QTest::addColumn<bool>("twoReaders");   // as the window reads: two connections taking turns
    const QStringList fio{"fio"}, nom{"nom"}, mark{"nom", "marka"};
    // A portion of one key, then of two: a cut between every worker (product) and within runs
    // of one name (of one group and mark).
    QTest::newRow("by workers, 1 then 2") << 16 << 1 << 2 << fio << false;
    QTest::newRow("detailed by workers, 1 then 2") << 20 << 1 << 2 << fio << false;
    QTest::newRow("by products, 1 then 2") << 17 << 1 << 2 << nom << false;
    QTest::newRow("detailed by products, 1 then 2") << 21 << 1 << 2 << mark << false;
    // One portion for all: the keys' run ends at the last key.
    QTest::newRow("detailed by workers, all at once") << 20 << 100 << 100 << fio << false;
    // The readers hand their portions over in turn, never one before the other.
    QTest::newRow("by workers, two readers") << 16 << 1 << 1 << fio << true;
    QTest::newRow("detailed by workers, two readers") << 20 << 2 << 1 << fio << true;
    QTest::newRow("detailed by products, two readers") << 21 << 1 << 1 << mark << true;
}

void ReportStatementsTest::portionsGiveTheWholeStatementsRows() {
    QFETCH(int, report);
    QFETCH(int, firstKeys);
    QFETCH(int, keys);
    QFETCH(QStringList, order);
    QFETCH(bool, twoReaders);
    const SummaryReport &r =
        report == 16 ? TForm16() : (report == 17 ? TForm17() : (report == 20 ? TForm20() : TForm21()));
    Database &db = forms().DataModule6->ADO_DB;
    const SqlParams params = period(r.parameters);
    QStringList expectedOrder, actualOrder;
    QueryRows whole(db, r.sql.join('\n'), params);
    const QStringList expected = read(whole, order, expectedOrder);
    PortionedStatement statement{r.sql.join('\n'), params, r.keysSql, r.portionSql};
    QVERIFY(!statement.keysSql.isEmpty());
    statement.firstKeys = firstKeys;
    statement.keys = keys;
    std::unique_ptr<ReportRows> portioned;
    if (twoReaders)
        portioned = std::make_unique<BackgroundRows>(db.connectionString(), statement);
    else
        portioned = std::make_unique<QueryRows>(db, statement);
    const QStringList actual = read(*portioned, order, actualOrder);
    // The keys follow in the same order, those without a name or group last, and the rows are the
    // same (rows whose order keys tie may come in either order, in the whole statement too).
    QVERIFY2(expected.size() >= 6, qPrintable(expected.join("\n")));
    QVERIFY(expectedOrder.last().startsWith("null"));
    QCOMPARE(actualOrder, expectedOrder);
    QStringList sortedExpected = expected, sortedActual = actual;
    sortedExpected.sort();
    sortedActual.sort();
    QCOMPARE(sortedActual, sortedExpected);
    // And every row is the office's original statement's.
    QCOMPARE(actual.size(), rows(r.sql, r.parameters).size());
}

// A change committed after the keys are read and before the portions (a worker renamed from the
// first portion's names to the last's, another from a later portion's to the first's, a first
// record of a new worker) is wholly out of the report:
// the report holds the rows the whole statement gave at its start, read by one reader or two.
void ReportStatementsTest::oneSnapshotPerReport_data() {
    QTest::addColumn<int>("report");
    QTest::addColumn<bool>("twoReaders");
    QTest::newRow("by workers, two readers") << 16 << true;
    QTest::newRow("detailed by workers, two readers") << 20 << true;
    QTest::newRow("detailed by workers, one reader") << 20 << false;
    QTest::newRow("detailed by products, two readers") << 21 << true;
}

void ReportStatementsTest::oneSnapshotPerReport() {
    QFETCH(int, report);
    QFETCH(bool, twoReaders);
    const SummaryReport &r =
        report == 16 ? TForm16() : (report == 17 ? TForm17() : (report == 20 ? TForm20() : TForm21()));
    Database &db = forms().DataModule6->ADO_DB;
    const SqlParams params = period(r.parameters);
    QStringList order;
    QueryRows whole(db, r.sql.join('\n'), params);
    QStringList atStart = read(whole, {}, order);
    const int andreev =
        fixtures::scalar("select id from accounts_dep.person where fio='Андреев А.А.'").toInt();
    const int lower =
        fixtures::scalar("select id from accounts_dep.person where fio='кузнецов к.к.'").toInt();
    const int priceRow = fixtures::scalar("select min(id) from accounts_dep.oper").toInt();
    const QString change =
        QString(
            "begin; update accounts_dep.person set fio='Юдин Ю.Ю.' where id=%1; "
            "update accounts_dep.person set fio='Абрамов А.А.' where id=%3; "
            "insert into accounts_dep.person(id, fio) values (4999, 'Аардварк А.А.'); "
            "insert into accounts_dep.smena(data, smena, w_id, i_id, o_id, cena, kol_vo, brak, time, ok) "
            "select '2024-03-15', 1, 4999, i_id, id, 5, 3, 0, 2, 'no' from accounts_dep.oper where id=%2; "
            "commit;")
            .arg(andreev)
            .arg(priceRow)
            .arg(lower);
    const QString undo = QString("begin; update accounts_dep.person set fio='Андреев А.А.' where id=%1; "
                                 "update accounts_dep.person set fio='кузнецов к.к.' where id=%2; "
                                 "delete from accounts_dep.smena where w_id=4999; "
                                 "delete from accounts_dep.person where id=4999; commit;")
                             .arg(andreev)
                             .arg(lower);
    int changes = 0;
    PortionedStatement statement{r.sql.join('\n'), params, r.keysSql, r.portionSql};
    statement.firstKeys = 1;
    statement.keys = 1;
    QStringList during;
    if (twoReaders) {
        BackgroundRows::setAfterKeysHook([&] { changes += testing::psql("report_statements", change) == 0; });
        BackgroundRows rows(db.connectionString(), statement);
        during = read(rows, {}, order);
        BackgroundRows::setAfterKeysHook({});
    } else {
        // One connection reads the keys, then the portions: the change comes in between them.
        QueryRows rows(db, statement);
        changes += testing::psql("report_statements", change) == 0;
        during = read(rows, {}, order);
    }
    const QStringList afterwards = [&] {
        QueryRows again(db, r.sql.join('\n'), params);
        QStringList o;
        return read(again, {}, o);
    }();
    QCOMPARE(testing::psql("report_statements", undo), 0);
    QCOMPARE(changes, 1);
    QVERIFY(afterwards != atStart); // the change shows in a report made after it
    atStart.sort();
    during.sort();
    QCOMPARE(during, atStart);
}

QTEST_MAIN(ReportStatementsTest)
#include "test_report_statements.moc"
