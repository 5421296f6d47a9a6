// The wage rules the workstation computes before a save (core/wage_rules.h, shift/record_checks.h)
// agree with the database's, which its triggers and the pay lines call: every shift, day off or
// not, household night and day off, the tolerance's and the bounds' edges. And no statement of
// the program computes a line's money but the pay lines.
#include "core/wage_rules.h"
#include "shift/record_checks.h"
#include "support/test_program.h"
#include "ui/data_module.h"
#include "ui/forms.h"
#include "ui/input_checks.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QSqlRecord>
#include <QTest>

namespace {
// The prices the rules meet: none, the smallest, four decimals, a tie at the 5th, large.
const QList<double> kPrices{0, 0.0001, 1.2345, 12.3457, 99.99995, 1234.5678};

// One row of the database's answer, with every double in its shortest exact text.
QVector<QVariant> ask(const QString &sql, const SqlParams &params) {
    Database &db = forms().DataModule6->ADO_DB;
    db.run("set extra_float_digits=3");
    QSqlQuery q = db.run(sql, params);
    if (!q.next())
        return {};
    QVector<QVariant> row;
    for (int i = 0; i < q.record().count(); ++i)
        row << q.value(i);
    return row;
}

double exactDouble(const QVariant &v) {
    bool ok = false;
    const double d = v.toString().toDouble(&ok);
    return ok ? d : qQNaN();
}
} // namespace

class WageRulesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { testing::startProgram("wage_rules"); }

    void recordPrices() {
        for (const double list : kPrices)
            for (const bool dayOff : {false, true})
                for (int shift = 1; shift <= 4; ++shift) {
                    const auto row = ask("select accounts_dep.record_price(cast(:l as double precision), "
                                         "cast(:d as boolean), cast(:s as integer))::text, "
                                         "accounts_dep.day_off_factor(cast(:d2 as boolean))::text, "
                                         "accounts_dep.shift_factor(cast(:s2 as integer))::text",
                                         {{"l", QString::number(list, 'g', 17)},
                                          {"d", dayOff},
                                          {"s", shift},
                                          {"d2", dayOff},
                                          {"s2", shift}});
                    const QString at =
                        QString("list %1, day off %2, shift %3").arg(list).arg(dayOff).arg(shift);
                    QVERIFY2(row.size() == 3, qPrintable(at));
                    QVERIFY2(exactDouble(row[0]) == recordPrice(list, dayOff, shift), qPrintable(at));
                    QVERIFY2(exactDouble(row[1]) == dayOffFactor(dayOff), qPrintable(at));
                    QVERIFY2(exactDouble(row[2]) == shiftFactor(shift), qPrintable(at));
                }
    }

    // The database keeps an entry's price as a decimal of 15 significant digits.
    void householdPrices() {
        for (const double norm : kPrices)
            for (const bool dayOff : {false, true})
                for (const bool night : {false, true}) {
                    const auto row = ask("select accounts_dep.household_price(cast(:n as double precision), "
                                         "cast(:d as integer), cast(:h as integer))::text, "
                                         "accounts_dep.night_factor(cast(:h2 as integer))::text",
                                         {{"n", QString::number(norm, 'g', 17)},
                                          {"d", int(dayOff)},
                                          {"h", int(night)},
                                          {"h2", int(night)}});
                    const QString at =
                        QString("norm %1, day off %2, night %3").arg(norm).arg(dayOff).arg(night);
                    QVERIFY2(row.size() == 2, qPrintable(at));
                    QCOMPARE(row[0].toString().toDouble(),
                             QString::number(householdPrice(norm, dayOff, night), 'g', 15).toDouble());
                    QVERIFY2(exactDouble(row[1]) == nightFactor(night), qPrintable(at));
                }
    }

    void theTolerance() {
        for (const double expected : {0.0, 12.3457, 1234.5678})
            for (const double off : {0.0, 0.00005, 0.0000501, 0.0000502, 0.0001})
                for (const int sign : {-1, 1}) {
                    const double price = expected + sign * off;
                    const auto row = ask(
                        "select accounts_dep.price_tolerated(cast(:p as double precision), "
                        "cast(:e as double precision))",
                        {{"p", QString::number(price, 'g', 17)}, {"e", QString::number(expected, 'g', 17)}});
                    QVERIFY(!row.isEmpty());
                    QVERIFY2(row[0].toBool() == priceTolerated(price, expected),
                             qPrintable(QString("%1 against %2").arg(price, 0, 'g', 17).arg(expected)));
                }
    }

    // What the editors refuse, the database refuses, and nothing else.
    void theBounds() {
        struct Case {
            qint64 pieces, defects, hours;
            double price;
        };
        const QList<Case> cases{
            {0, 0, 0, 0},
            {kMostPiecesInARecord, 0, 0, 0},
            {kMostPiecesInARecord + 1, 0, 0, 0},
            {10, 10, 0, 1},
            {10, 11, 0, 1},
            {kMostPiecesInARecord, kMostDefectsInARecord, 0, 0},
            {kMostPiecesInARecord, kMostDefectsInARecord + 1, 0, 0},
            {1, 0, kMostHoursInADay, 1},
            {1, 0, kMostHoursInADay + 1, 1},
            {100000, 0, 8, 10},
            {100000, 0, 8, 10.0001},
            {100001, 1, 8, 10},
            {3, 1, 8, 12.3457},
        };
        for (const Case &c : cases) {
            RecordNumbers numbers;
            const bool editors = !checkRecordNumbers(QString::number(c.pieces), QString::number(c.defects),
                                                     QString::number(c.hours), c.price, numbers);
            const auto row =
                ask("select accounts_dep.record_in_bounds(cast(:p as numeric), cast(:d as integer), "
                    "cast(:h as integer), cast(:c as double precision))",
                    {{"p", c.pieces}, {"d", c.defects}, {"h", c.hours}, {"c", c.price}});
            QVERIFY(!row.isEmpty());
            QVERIFY2(row[0].toBool() == editors, qPrintable(QString("%1 pieces, %2 defects, %3 h at %4")
                                                                .arg(c.pieces)
                                                                .arg(c.defects)
                                                                .arg(c.hours)
                                                                .arg(c.price)));
        }
    }

    void householdTypes() {
        const auto row = ask("select accounts_dep.household_work(), accounts_dep.average_piece_work()", {});
        QCOMPARE(row.value(0).toInt(), kHouseholdWork);
        QCOMPARE(row.value(1).toInt(), kAveragePieceWork);
    }

    // A record's price as a decimal skips the cast through text for the prices a workstation writes;
    // the value and its scale must stay the cast's for every double: 4-decimal prices and their
    // products by the factors, wider fractions, the edges of the shortcut, the non-numbers.
    void priceAsDecimalIsTheCast() {
        const auto row = ask(
            "with v(p) as (select (k/10000.0)::float8 from generate_series(-300000, 300000, 7) k "
            "union all select (((k*7919) % 100000000)/10000.0)::float8 * f from generate_series(1, 20000) k, "
            "unnest(array[1, 1.2, 1.5, 1.8, 2, 2.4, 3, 3.6]::float8[]) f "
            "union all select (k*0.123456789)::float8 from generate_series(1, 20000) k "
            "union all select unnest(array[0, -0.0, 1e-5, 5e-5, 1e-4, 99999999999.9999, 1e11, 1e11+0.5, "
            "123456789012.3456, 1e15, 1e300, -1e300, 'NaN', 'Infinity', '-Infinity', NULL, 5e-324, 0.1+0.2, "
            "32.172, 32.172*1.2*1.5]::float8[])) "
            "select count(*) filter (where accounts_dep.price_decimal(p)::text is distinct from "
            "p::numeric::text), "
            "count(*), accounts_dep.piece_amount(10, 1, 1e300) > 0, accounts_dep.piece_amount(3, 0, "
            "32.172)::text "
            "from v",
            {});
        QCOMPARE(row.value(0).toInt(), 0);
        QVERIFY(row.value(1).toInt() > 200000);
        QVERIFY(row.value(2).toBool());
        QCOMPARE(row.value(3).toString(), QString("96.516"));
    }

    // A line's money is the pay lines' alone: no statement of the program multiplies pieces by a
    // price or hours by a rate on its own.
    void noStatementComputesALinesMoney() {
        static const QRegularExpression copies(
            R"((\(\s*(\w+\.)?kol_vo\s*-\s*(\w+\.)?brak\s*\)\s*\*)|(\b(\w+\.)?cnt\s*\*\s*(\w+\.)?price\b))");
        QStringList found;
        QDirIterator it(QStringLiteral(PIECEWORK_SOURCE_DIR "/src"), {"*.cpp", "*.h"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(f.readAll());
            auto m = copies.globalMatch(text);
            while (m.hasNext())
                found << f.fileName().mid(f.fileName().indexOf("/src/") + 1) + ": " + m.next().captured(0);
        }
        QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
    }
};

QTEST_MAIN(WageRulesTest)
#include "test_wage_rules.moc"
