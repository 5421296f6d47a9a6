// Piece rates with effective dates and back pay: a rate from a date prices the records of that date
// on, whenever they are typed; a change into the past reprices the open months and pays the
// difference of the closed ones in the first open month, so that the old amounts plus the back pay
// are a full repricing to the kopeck; the same change twice writes nothing; a lowered rate waits
// for the administrator; and only the administrator's account may do any of it.
#include "core/connection_string.h"
#include "core/database.h"
#include "core/db_error.h"
#include "reports/engine/query_rows.h"
#include "shift/job_card_catalog.h"
#include "shift/norms_window.h"
#include "shift/piece_pricing.h"
#include "shift/price_list.h"
#include "shift/price_versions.h"
#include "shift/shift_record_editor.h"
#include "support/fixtures.h"
#include "support/test_program.h"
#include "timesheet/back_pay_window.h"
#include "timesheet/pay_statements.h"
#include "ui/data_module.h"
#include "ui/forms.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QDateEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

using fixtures::exec;
using fixtures::scalar;

namespace {
const QStringList kOthers{"reader", "foreman", "warehouse"};
const QString kPassword = QStringLiteral("Тариф-1'");

// A record's price as a workstation writes it, in ten-thousandths.
qint64 price4(double list, bool dayOff, int shift) {
    return qRound64(round4(list * (dayOff ? 2 : 1) * (shift == 3 ? 1.2 : shift == 4 ? 1.5 : 1)) * 10000);
}
// Ten-thousandths of a rouble to kopecks, half up.
qint64 kopecksOf(qint64 tenThousandths) {
    return tenThousandths >= 0 ? (tenThousandths + 50) / 100 : -((-tenThousandths + 50) / 100);
}
} // namespace

class DatedRatesTest : public QObject {
    Q_OBJECT
    QMap<QString, Database *> accounts;
    int ivanov = 0, petrov = 0;
    qint64 product = 0;
    int cutting = 0, welding = 0;
    Id cuttingNorm = 0, weldingNorm = 0;

    Database &db() { return forms().DataModule6->ADO_DB; }
    QString sqlState(const std::function<void()> &write) {
        try {
            write();
        } catch (const DbError &e) {
            return e.sqlState();
        }
        return {};
    }
    QVariant setPrice(Id norm, const QDate &from, double price) {
        return scalar(
            "select records from accounts_dep.set_norm_price(cast(:n as integer), cast(:d as date), "
            "cast(:p as double precision))",
            {{"n", norm}, {"d", from}, {"p", price}});
    }
    // The foreman's record as the job card writes it.
    QString foremanRecord(const QDate &day, double price) {
        return sqlState([&] {
            Transaction tx(*accounts.value("foreman"));
            accounts.value("foreman")->run(
                "insert into accounts_dep.smena(data, smena, w_id, i_id, o_id, cena, kol_vo, brak, time, ok) "
                "values (cast(:d as date), 1, :w, :i, :o, :p, 5, 0, 4, 'no')",
                {{"d", day}, {"w", ivanov}, {"i", product}, {"o", cutting}, {"p", price}});
        });
    }

private slots:
    void initTestCase() {
        testing::startProgram("dated_rates");
        ivanov = fixtures::worker("Иванов И.И.");
        petrov = fixtures::worker("Петров П.П.");
        const qint64 group = fixtures::group("Стеллажи");
        product = fixtures::product("СТ-101", group);
        cutting = fixtures::priceRow(product, fixtures::operationType("Резка"), 0, 10.1234);
        welding = fixtures::priceRow(product, fixtures::operationType("Сварка"), 0, 10.1234);
        cuttingNorm = toId(scalar("select id from accounts_dep.norm where o_id=:o", {{"o", cutting}}));
        weldingNorm = toId(scalar("select id from accounts_dep.norm where o_id=:o", {{"o", welding}}));
        for (const QString &role : kOthers + QStringList{"admin"})
            accounts.insert(role, fixtures::programAccount("piecework_test_dr_" + role, role, kPassword,
                                                           "piecework_dated_rates"));
    }

    void cleanupTestCase() {
        qDeleteAll(accounts);
        accounts.clear();
        for (const QString &role : kOthers + QStringList{"admin"})
            fixtures::dropAccount("piecework_test_dr_" + role);
    }

    // A rate from 1 March: a record of 28 February keeps the old price, one of 1 March gets the new,
    // also when typed on 15 March; the database checks the price of the record's date.
    void aRateTakesEffectOnItsDate() {
        testing::setToday(QDate(2026, 3, 15));
        QCOMPARE(setPrice(cuttingNorm, QDate(2026, 3, 1), 12.5).toLongLong(), 0);
        const struct {
            QDate day;
            double price;
            QString state; // empty: accepted
        } cases[] = {{QDate(2026, 2, 28), 10.1234, ""},
                     {QDate(2026, 2, 28), 12.5, "PWP02"},
                     {QDate(2026, 3, 1), 12.5, ""},
                     {QDate(2026, 3, 1), 10.1234, "PWP02"},
                     {QDate(2026, 3, 16), 12.5, ""}};
        for (const auto &c : cases)
            QVERIFY2(foremanRecord(c.day, c.price) == c.state,
                     qPrintable(c.day.toString("dd.MM") + " at " + QString::number(c.price)));

        auto listOn = [&](const QDate &day) -> double {
            const JobCardCatalog catalog = JobCardCatalog::read(db(), day);
            const Found<CardProduct> p = catalog.product("СТ-101");
            const Found<CardOperation> o =
                p.item ? catalog.operation(*p.item, "Резка") : Found<CardOperation>{};
            return o.item && o.item->listPrice ? *o.item->listPrice : -1;
        };
        QCOMPARE(listOn(QDate(2026, 2, 28)), 10.1234);
        QCOMPARE(listOn(QDate(2026, 3, 1)), 12.5);

        TDataModule6 &dm = *forms().DataModule6;
        for (const auto &[day, list] :
             {std::pair{QDate(2026, 2, 28), 10.1234}, std::pair{QDate(2026, 3, 1), 12.5}}) {
            dm.setPriceDay(day);
            dm.Oper.close();
            dm.Oper.open();
            QVERIFY(dm.Oper.locate("id", cutting));
            QCOMPARE(dm.Oper.asDouble("cena"), list);
        }
        dm.setPriceDay(QDate(2026, 3, 15));
        // norm.price, which the company's other programs read, is the price valid today.
        QCOMPARE(scalar("select price from accounts_dep.norm where id=:n", {{"n", cuttingNorm}}).toDouble(),
                 12.5);
    }

    // The windows work on a date: the record editor prices a pick by the record's date and again
    // when the date changes; the price list follows its "Цены на" however it is set.
    void theWindowsPriceByTheRecordsDate() {
        TForm11 &editor = *forms().Form11;
        TDataModule6 &dm = *forms().DataModule6;
        editor.prepareAdd({QDate(2026, 2, 28), false, 1}, dm.Smena1);
        testing::pickWorkerAndOperation(ivanov, cutting);
        QCOMPARE(editor.PiecePrice, 10.1234);
        editor.DTimeP->setDate(QDate(2026, 3, 2));
        emit editor.DTimeP->editingFinished();
        QCOMPARE(editor.PiecePrice, 12.5);

        TForm4 &list = *forms().Form4;
        list.DateEdit1->setDate(QDate(2026, 2, 1));
        QCOMPARE(dm.priceDay(), QDate(2026, 2, 1));
        dm.Oper.close();
        dm.Oper.open();
        QVERIFY(dm.Oper.locate("id", cutting));
        QCOMPARE(dm.Oper.asDouble("cena"), 10.1234);
        list.DateEdit1->setDate(QDate(2026, 3, 1));
        QVERIFY(dm.Oper.locate("id", cutting));
        QCOMPARE(dm.Oper.asDouble("cena"), 12.5);
    }

    // "Норматив" shows the prices of its "Действует с" and enters a typed price from that day,
    // asking first when the day lies in the past; "Нет" writes nothing.
    void theNormsWindowAsksBeforeThePast() {
        TForm22 &norms = *forms().Form22;
        const int painting = fixtures::priceRow(product, fixtures::operationType("Окраска"), 0, 5);
        const Id norm = toId(scalar("select id from accounts_dep.norm where o_id=:o", {{"o", painting}}));
        fixtures::record({.worker = petrov, .priceRow = painting, .date = QDate(2026, 3, 10), .price = 5});
        const QString versions =
            QString("select count(*) from accounts_dep.norm_price where norm_id=%1").arg(norm);
        QAbstractItemModel *grid = norms.DBGrid1->model();
        for (const bool yes : {false, true}) {
            testing::messages().clear();
            testing::messages().answers << yes;
            testing::onModal([&](QDialog *d) {
                norms.DateEdit1->setDate(QDate(2026, 3, 1));
                grid->setData(grid->index(0, 1), "6,25");
                return d->result();
            });
            norms.showFor(painting);
            QCOMPARE(testing::messages().shown.size(), 1);
            QVERIFY2(testing::messages().shown[0].text.contains("03.2026"),
                     qPrintable(testing::messages().shown[0].text));
            QCOMPARE(scalar(versions).toInt(), yes ? 2 : 1);
        }
        QCOMPARE(
            scalar(QString("select cena from accounts_dep.smena where o_id=%1").arg(painting)).toDouble(),
            6.25);
        // The window shows the price of its day.
        QStringList shown;
        testing::onModal([&](QDialog *d) {
            for (const QDate &day : {QDate(2026, 2, 28), QDate(2026, 3, 1)}) {
                norms.DateEdit1->setDate(day);
                shown << grid->index(0, 1).data().toString();
            }
            return d->result();
        });
        norms.showFor(painting);
        QCOMPARE(shown, (QStringList{"5.00", "6.25"}));
    }

    void aSecondVersionOfTheSameDate() {
        const int versions = scalar("select count(*) from accounts_dep.norm_price").toInt();
        QCOMPARE(sqlState([&] { setPrice(cuttingNorm, QDate(2026, 3, 1), 13); }), QString("PWP04"));
        QCOMPARE(setPrice(cuttingNorm, QDate(2026, 3, 1), 12.5).toLongLong(), 0);
        QCOMPARE(scalar("select count(*) from accounts_dep.norm_price").toInt(), versions);
        for (const double wrong : {0.0, -1.0, 1.23456})
            QCOMPARE(sqlState([&] { setPrice(cuttingNorm, QDate(2026, 4, 1), wrong); }), QString("PWP03"));
    }

    // January and February closed, a rate changed from 1 January: their records stay as written,
    // March's are repriced, and March pays the difference tagged with its month of origin.
    void backPayForClosedMonths() {
        testing::setToday(QDate(2026, 3, 20));
        struct Rec {
            int worker;
            QDate day;
            int shift;
            int pieces, defects;
            bool dayOff;
        };
        const QList<Rec> recs{
            {ivanov, QDate(2026, 1, 15), 1, 7, 1, false},  {ivanov, QDate(2026, 1, 31), 3, 9, 0, true},
            {ivanov, QDate(2026, 2, 10), 4, 5, 0, false},  {petrov, QDate(2026, 2, 14), 1, 3, 0, true},
            {petrov, QDate(2026, 2, 16), 3, 11, 2, false}, {ivanov, QDate(2026, 3, 3), 3, 4, 0, false},
            {petrov, QDate(2026, 3, 7), 4, 6, 1, true}};
        QMap<int, int> ids;
        for (int i = 0; i < recs.size(); ++i) {
            const Rec &r = recs[i];
            ids[i] = fixtures::record({.worker = r.worker,
                                       .priceRow = welding,
                                       .date = r.day,
                                       .shift = r.shift,
                                       .quantity = r.pieces,
                                       .defects = r.defects,
                                       .price = price4(10.1234, r.dayOff, r.shift) / 10000.0});
        }
        exec("insert into accounts_dep.closed_month(year, month) values (2026, 1), (2026, 2)");

        const PriceVersionEffect effect =
            PriceVersionEffect::preview(db(), weldingNorm, QDate(2026, 1, 1), 12.3457);
        QCOMPARE(effect.records, 2);
        QCOMPARE(effect.workers, 2);
        QCOMPARE(effect.months, QStringList{"03.2026"});
        QCOMPARE(effect.closedRecords, 5);
        QVERIFY(effect.question(QDate(2026, 1, 1), 12.3457).contains("перерасчётом"));

        testing::messages().clear();
        testing::messages().answers << true;
        QVERIFY(enterPriceVersion(db(), weldingNorm, QDate(2026, 1, 1), 12.3457));
        QCOMPARE(testing::messages().shown.size(), 1);

        QMap<int, qint64> paidBefore, full; // per worker, ten-thousandths
        for (int i = 0; i < recs.size(); ++i) {
            const Rec &r = recs[i];
            const double cena =
                scalar("select cena from accounts_dep.smena where id=:i", {{"i", ids[i]}}).toDouble();
            const bool closed = r.day.month() < 3;
            const qint64 expected = price4(closed ? 10.1234 : 12.3457, r.dayOff, r.shift);
            QVERIFY2(qRound64(cena * 10000) == expected, qPrintable(r.day.toString()));
            if (closed)
                paidBefore[r.worker] += (r.pieces - r.defects) * expected;
            full[r.worker] += (r.pieces - r.defects) * price4(12.3457, r.dayOff, r.shift);
        }
        // The closed months' back pay, paid in March, as a full repricing less what was paid.
        QSqlQuery lines =
            db().run("select w_id, to_char(origin, 'MM'), to_char(paid_in, 'DD.MM.YYYY'), status, "
                     "amount::text from accounts_dep.back_pay order by w_id, origin");
        QMap<int, qint64> backPay;
        QStringList seen;
        while (lines.next()) {
            seen << QString("%1 %2 %3 %4")
                        .arg(lines.value(0).toInt() == ivanov ? "Иванов" : "Петров",
                             lines.value(1).toString(), lines.value(2).toString(), lines.value(3).toString());
            backPay[lines.value(0).toInt()] += qRound64(lines.value(4).toString().toDouble() * 10000);
        }
        QCOMPARE(seen, (QStringList{"Иванов 01 01.03.2026 due", "Иванов 02 01.03.2026 due",
                                    "Петров 02 01.03.2026 due"}));
        for (const int w : {ivanov, petrov}) {
            qint64 fullClosed = 0;
            for (const Rec &r : recs)
                if (r.worker == w && r.day.month() < 3)
                    fullClosed += (r.pieces - r.defects) * price4(12.3457, r.dayOff, r.shift);
            QCOMPARE(paidBefore[w] + backPay[w], fullClosed);
            // To the kopeck: March's money is its records at the new rate plus the back pay.
            const qint64 march =
                scalar("select round(sum(amount)*10000) from accounts_dep.pay_lines('2026-03-01', "
                       "'2026-04-01', array[cast(:w as bigint)]) where operation = :o",
                       {{"w", w}, {"o", welding}})
                    .toLongLong();
            QCOMPARE(kopecksOf(paidBefore[w] + march), kopecksOf(full[w]));
        }

        // March's statement of Ivanov shows the back pay by month of origin.
        PayStatementRequest request;
        request.year = 2026;
        request.month = 3;
        request.worker = ivanov;
        request.workerName = "Иванов И.И.";
        const PreparedReport report = preparePayStatements(db(), request);
        QStringList texts;
        for (int p = 0; p < report.pages.size(); ++p)
            texts << report.texts(p);
        QVERIFY2(texts.contains("Перерасчёт за прошлые месяцы"), qPrintable(texts.join(" | ")));
        QVERIFY(texts.contains("за январь 2026"));
        QVERIFY(texts.contains("за февраль 2026"));
    }

    // The same change again writes nothing; a rate lowered into a closed month waits for a decision
    // and is paid only once approved.
    void theSameChangeTwiceAndALoweredRate() {
        auto snapshot = [&] {
            QSqlQuery q =
                db().run("select id, amount::text, status, computed_at::text from accounts_dep.back_pay "
                         "order by id");
            QStringList out;
            while (q.next())
                out << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                   q.value(3).toString()}
                           .join(' ');
            return out;
        };
        const QStringList before = snapshot();
        const int history = scalar("select count(*) from accounts_dep.change_history").toInt();
        QCOMPARE(setPrice(weldingNorm, QDate(2026, 1, 1), 12.3457).toLongLong(), 0);
        QCOMPARE(snapshot(), before);
        QCOMPARE(scalar("select count(*) from accounts_dep.change_history").toInt(), history);

        // Lowered from 1 February below what was paid: February's lines turn negative.
        setPrice(weldingNorm, QDate(2026, 2, 1), 9);
        const QString pending = "select count(*) from accounts_dep.back_pay where status='pending'";
        QCOMPARE(scalar(pending).toInt(), 2);
        const QString paidBack = "select count(*) from accounts_dep.pay_lines('2026-03-01', '2026-04-01') "
                                 "where kind=4";
        QCOMPARE(scalar(paidBack).toInt(), 1); // January's alone

        // Decided in the window: one approved, one refused; each kept in the history.
        BackPayWindow window;
        window.refresh();
        QCOMPARE(window.Grid->rowCount(), 2);
        QVERIFY(window.ApproveButton->isEnabled());
        testing::messages().answers << true << true;
        window.Grid->setCurrentCell(0, 0);
        window.ApproveButton->click();
        QCOMPARE(window.Grid->rowCount(), 1);
        window.RefuseButton->click();
        QCOMPARE(window.Grid->rowCount(), 0);
        QVERIFY(!window.ApproveButton->isEnabled());
        window.PendingOnly->setChecked(false);
        QCOMPARE(window.Grid->rowCount(), 3);
        QCOMPARE(scalar(paidBack).toInt(), 2);
        QCOMPARE(scalar("select string_agg(action, ',' order by action) from accounts_dep.change_history "
                        "where table_name='back_pay'")
                     .toString(),
                 QString("approve,refuse"));
        // A decided line stays as decided when the back pay is computed again.
        setPrice(weldingNorm, QDate(2026, 2, 15), 9.5);
        QCOMPARE(scalar("select count(*) from accounts_dep.back_pay where status in ('approved','refused')")
                     .toInt(),
                 2);
    }

    // Every account but the administrator's is refused by the database itself.
    void onlyTheAdministrator() {
        const Id line = toId(scalar("select min(id) from accounts_dep.back_pay"));
        const QStringList writes{
            QString("select * from accounts_dep.set_norm_price(%1, '2026-05-01', 20)").arg(cuttingNorm),
            QString("select * from accounts_dep.price_version_preview(%1, '2026-05-01', 20)")
                .arg(cuttingNorm),
            QString("select accounts_dep.decide_back_pay(%1, true)").arg(line),
            QString("insert into accounts_dep.norm_price(norm_id, valid_from, price) values (%1, "
                    "'2026-05-01', 20)")
                .arg(cuttingNorm),
            QString("update accounts_dep.back_pay set status='approved' where id=%1").arg(line),
            "delete from accounts_dep.list_price_span"};
        for (const QString &role : kOthers + QStringList{"admin"})
            for (const QString &write : writes) {
                Database &account = *accounts.value(role);
                const QString state = sqlState([&] {
                    Transaction tx(account);
                    account.run(write);
                });
                // The administrator enters versions and decides lines through the functions alone.
                const bool mayCall = role == "admin" && write.startsWith("select");
                QVERIFY2(mayCall ? state != "42501" : state == "42501",
                         qPrintable(role + ": " + write + " -> " + state));
            }
    }
};

QTEST_MAIN(DatedRatesTest)
#include "test_dated_rates.moc"
