// A brigade's job: one piece amount split among its members by hours x КТУ to the kopeck, the
// shares always adding up to the team's amount whatever the members' order; each share paid as
// piece work in every report, view and statement, each member's hours in the day cells; the job
// refused in a closed month and after another workstation's change; the warehouse accepts it; and
// only the foreman's and the administrator's accounts write jobs.
#include "core/brigade_split.h"
#include "core/database.h"
#include "core/db_error.h"
#include "core/formatting.h"
#include "reports/analysis_statements.h"
#include "reports/summary_report_layouts.h"
#include "shift/brigade_job_editor.h"
#include "shift/brigade_jobs.h"
#include "shift/brigade_jobs_window.h"
#include "shift/job_card_model.h"
#include "shift/shift_entry_window.h"
#include "support/fixtures.h"
#include "support/test_program.h"
#include "timesheet/monthly_timesheet.h"
#include "timesheet/pay_statements.h"
#include "ui/data_module.h"
#include "ui/forms.h"

#include <QLineEdit>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableWidget>
#include <QTest>
#include <algorithm>

using fixtures::exec;
using fixtures::scalar;

namespace {
const QStringList kAccounts{"reader", "foreman", "warehouse", "admin"};
const QString kPassword = QStringLiteral("Бригада-1'");
const QDate kDay(2026, 3, 10); // a Tuesday
} // namespace

class BrigadeJobsTest : public QObject {
    Q_OBJECT
    QMap<QString, Database *> accounts;
    QVector<int> workers;
    qint64 product = 0;
    int pressing = 0; // list price 26.81

    TDataModule6 &dm() { return *forms().DataModule6; }
    static void writeAs(Database &db, const QString &sql, const SqlParams &params) {
        Transaction tx(db);
        db.run(sql, params);
        tx.commit();
    }
    static QString sqlState(const std::function<void()> &write) {
        try {
            write();
        } catch (const DbError &e) {
            return e.sqlState();
        }
        return {};
    }
    BrigadeJob job(QVector<BrigadeMember> members, qint64 pieces = 100, int defects = 2, int shift = 3,
                   const QDate &date = kDay) {
        BrigadeJob j;
        j.date = date;
        j.shift = shift;
        j.product = product;
        j.operation = pressing;
        j.pieces = pieces;
        j.defects = defects;
        j.members = std::move(members);
        return j;
    }
    // A statement's value of a column in the row whose key column holds key.
    static QString valueOf(const QString &sql, const SqlParams &params, const QString &keyColumn,
                           const QVariant &key, const QString &column) {
        QSqlQuery q = forms().DataModule6->ADO_DB.run(sql, params);
        while (q.next()) {
            const QSqlRecord rec = q.record();
            if (q.value(rec.indexOf(keyColumn)).toString() == key.toString())
                return QString::number(q.value(rec.indexOf(column)).toDouble(), 'f', 2);
        }
        return "none";
    }

private slots:
    void initTestCase() {
        testing::startProgram("brigade_jobs");
        for (int i = 0; i < 30; ++i)
            workers << fixtures::worker(QString("Бригадир%1 Б.Б.").arg(QChar(0x0410 + i)));
        product = fixtures::product("ПР-7", fixtures::group("Прессы"));
        pressing = fixtures::priceRow(product, fixtures::operationType("Прессовка"), 0, 26.81);
        for (const QString &role : kAccounts)
            accounts.insert(role, fixtures::programAccount("piecework_test_bj_" + role, role, kPassword,
                                                           "piecework_brigade_jobs"));
    }

    void cleanupTestCase() {
        qDeleteAll(accounts);
        accounts.clear();
        for (const QString &role : kAccounts)
            fixtures::dropAccount("piecework_test_bj_" + role);
    }

    void cleanup() {
        exec("delete from accounts_dep.closed_month");
        exec("delete from accounts_dep.brigade_job");
        exec("delete from accounts_dep.smena");
        exec("delete from accounts_dep.h_tabel");
    }

    // 100,00 three equal ways: the kopeck left goes to the smallest worker number; and a worked
    // example with КТУ (3 152,86 by 8 h x 1, 8 h x 1,2 and 4 h x 0), on the workstation and in the
    // database alike.
    void sharesToTheKopeck() {
        const QVector<BrigadeMember> three{{workers[2], 8, 100}, {workers[0], 8, 100}, {workers[1], 8, 100}};
        QCOMPARE(splitKopecks(10000, three), (QVector<qint64>{3333, 3334, 3333}));
        // 10 pieces at 10,00 (26.81 is not it: the first shift at a list price of 10).
        const int tenner = fixtures::priceRow(product, fixtures::operationType("Упаковка"), 0, 10);
        BrigadeJob even = job(three, 10, 0, 1);
        even.operation = tenner;
        const Id evenJob = saveBrigadeJob(dm(), even, nullptr);
        QCOMPARE(savedShares(dm().ADO_DB, evenJob, kDay),
                 (QVector<QPair<Id, qint64>>{{workers[0], 3334}, {workers[1], 3333}, {workers[2], 3333}}));

        // Third shift: 26.81 x 1.2 = 32.172; (100 - 2) x 32.172 = 3 152,856 -> 3 152,86.
        // 8 / 17.6 of it is 1 433,118..., 9.6 / 17.6 is 1 719,741...: 1 433,11 + 1 719,74 leave one
        // kopeck, which the larger remainder (0,8 against 0,18) takes.
        const QVector<BrigadeMember> mixed{{workers[3], 8, 100}, {workers[4], 8, 120}, {workers[5], 4, 0}};
        QCOMPARE(splitKopecks(315286, mixed), (QVector<qint64>{143312, 171974, 0}));
        const Id mixedJob = saveBrigadeJob(dm(), job(mixed), nullptr);
        QCOMPARE(
            scalar("select cena from accounts_dep.brigade_job where id=:j", {{"j", mixedJob}}).toDouble(),
            32.172);
        QCOMPARE(savedShares(dm().ADO_DB, mixedJob, kDay),
                 (QVector<QPair<Id, qint64>>{{workers[3], 143312}, {workers[4], 171974}, {workers[5], 0}}));
    }

    // Random teams of 1 to 30 members, hours 0 to 12, КТУ 0 to 2: the shares add up to the team's
    // amount, do not change when the members are reordered, and the database's are the same.
    void randomTeamsAddUp() {
        QRandomGenerator random(20261214);
        int saved = 0;
        for (int team = 0; team < 40; ++team) {
            QVector<BrigadeMember> members;
            QVector<int> pool = workers;
            std::shuffle(pool.begin(), pool.end(), random);
            const int size = 1 + int(random.bounded(30));
            for (int i = 0; i < size; ++i)
                members << BrigadeMember{pool[i], int(random.bounded(13)), 5 * int(random.bounded(41))};
            const qint64 pieces = 1 + random.bounded(5000);
            const QVector<qint64> shares = splitKopecks(pieces * 321720 / 100 % 100000000, members);
            QVector<BrigadeMember> reordered = members;
            std::reverse(reordered.begin(), reordered.end());
            const QVector<qint64> again = splitKopecks(pieces * 321720 / 100 % 100000000, reordered);
            QMap<Id, qint64> byWorker, againByWorker;
            for (int i = 0; i < shares.size(); ++i) {
                byWorker[members[i].worker] = shares[i];
                againByWorker[reordered[i].worker] = again[i];
            }
            QCOMPARE(againByWorker, byWorker);
            const bool none = std::all_of(members.begin(), members.end(), [](const BrigadeMember &m) {
                return m.hours * m.ktuHundredths == 0;
            });
            QCOMPARE(shares.isEmpty(), none);
            if (none) {
                QCOMPARE(sqlState([&] { saveBrigadeJob(dm(), job(members, pieces, 0), nullptr); }),
                         QString("PWB02"));
                continue;
            }
            QCOMPARE(std::accumulate(shares.begin(), shares.end(), qint64(0)),
                     pieces * 321720 / 100 % 100000000);
            // The database's split of the same team, its amount as it rounds it.
            const Id id = saveBrigadeJob(dm(), job(members, pieces, 0), nullptr);
            const qint64 teamKopecks = qRound64(
                scalar(
                    "select round(accounts_dep.kopecks(accounts_dep.piece_amount(kol_vo, brak, cena))*100) "
                    "from accounts_dep.brigade_job where id=:j",
                    {{"j", id}})
                    .toDouble());
            const QVector<qint64> expected = splitKopecks(teamKopecks, members);
            QMap<Id, qint64> database, workstation;
            for (const auto &share : savedShares(dm().ADO_DB, id, kDay))
                database[share.first] = share.second;
            for (int i = 0; i < members.size(); ++i)
                workstation[members[i].worker] = expected[i];
            QCOMPARE(database, workstation);
            exec(QString("delete from accounts_dep.brigade_job where id=%1").arg(id));
            ++saved;
        }
        QVERIFY(saved > 30);
    }

    // A member's share is piece work in every view, report and statement, to the kopeck; the
    // member's hours are in the day cell with the member's own record.
    void aShareIsPaidEverywhere() {
        const int member = workers[6], other = workers[7];
        fixtures::record({.worker = member,
                          .priceRow = pressing,
                          .date = kDay,
                          .shift = 3,
                          .quantity = 1,
                          .hours = 2,
                          .price = 32.172});
        const Id id = saveBrigadeJob(dm(), job({{member, 8, 120}, {other, 8, 100}}), nullptr);
        // 3 152,86 x 9.6 / 17.6 = 1 719,741... -> 1 719,74 and 1 433,12; with the record's 32,172:
        // 1 751,91 for the member.
        QCOMPARE(savedShares(dm().ADO_DB, id, kDay).first(), (QPair<Id, qint64>{member, 171974}));
        QCOMPARE(fixtures::dayCell(member, 3, kDay).toInt(), 10);
        QCOMPARE(fixtures::dayCell(other, 3, kDay).toInt(), 8);
        const QString expected = "1751.91";
        const QDate first(2026, 3, 1), next(2026, 4, 1);

        const SqlParams month{{"d_date2", first}, {"d_date1", next}, {"i_year", 2026}, {"i_month", 3}};
        QCOMPARE(valueOf(TForm27::viewSql(TForm27::Piecework), month, "id", member, "f_price"), expected);
        QCOMPARE(valueOf(TForm27::viewSql(TForm27::Overall), month, "id", member, "f_price"), expected);
        SqlParams period;
        for (int k = 1; k <= 8; ++k)
            period << QPair<QString, QVariant>{QString("data%1").arg(k), k % 2 ? first : next};
        QCOMPARE(
            valueOf(TForm16().sql.join('\n'), period.mid(0, TForm16().parameters), "w_id", member, "summa"),
            expected);
        QCOMPARE(
            valueOf(TForm20().sql.join('\n'), period.mid(0, TForm20().parameters), "w_id", member, "summa"),
            expected);
        PayStatementRequest request{3, 2026, member, ""};
        QSqlQuery statement =
            dm().ADO_DB.run(payStatementSql(PayStatementScope::OneWorker), payStatementParams(request));
        QString work, total;
        while (statement.next()) {
            const QSqlRecord rec = statement.record();
            if (statement.value(rec.indexOf("work")).toString().contains("Бригадный"))
                work = statement.value(rec.indexOf("work")).toString();
            total = QString::number(statement.value(rec.indexOf("t_all")).toDouble(), 'f', 2);
        }
        QCOMPARE(work,
                 QString("Прессовка. Бригадный наряд №%1: 1 719,74 из 3 152,86; 8 ч, КТУ 1,2 (не принято)")
                     .arg(id));
        QCOMPARE(total, expected);
        // "Анализ": the member's money with the workshop's, and the team's good pieces to the
        // members by weight (98 x 9.6 / 17.6 = 53.45 and the record's 1).
        const AnalysisRequest analysis{kDay, kDay.addDays(1), 0, 0, member, 8};
        const AnalysisStatement earnings = earningsStatement(analysis);
        QCOMPARE(valueOf(earnings.sql, earnings.params, "w_id", member, "money"), expected);
        const AnalysisStatement output = outputStatement(analysis);
        QCOMPARE(valueOf(output.sql, output.params, "period", kDay, "good"), QString("54.45"));
    }

    // The database's refusals: a closed month, another workstation's change, the accounts that do
    // not enter jobs; and the warehouse's acceptance.
    void refusals() {
        const Id id = saveBrigadeJob(dm(), job({{workers[8], 8, 100}}), nullptr);
        BrigadeJob read = readBrigadeJob(dm().ADO_DB, id);
        QCOMPARE(read.members.size(), 1);
        // Another workstation changes it between the reading and the save.
        exec(QString("update accounts_dep.brigade_job set kol_vo=50 where id=%1").arg(id));
        BrigadeJob changed = read;
        changed.pieces = 70;
        QVERIFY_THROWS_EXCEPTION(DbError, saveBrigadeJob(dm(), changed, &read));
        QCOMPARE(scalar(QString("select kol_vo from accounts_dep.brigade_job where id=%1").arg(id)).toInt(),
                 50);

        // The warehouse accepts it; the reader and the warehouse write neither jobs nor members.
        read = readBrigadeJob(dm().ADO_DB, id);
        Database &warehouse = *accounts.value("warehouse");
        flipBrigadeAcceptance(warehouse, read);
        QVERIFY(readBrigadeJob(dm().ADO_DB, id).accepted);
        const QString jobText = QString::number(id);
        for (const QString role : {"reader", "warehouse"}) {
            Database &db = *accounts.value(role);
            for (const QString &sql :
                 {"insert into accounts_dep.brigade_job(data, smena, i_id, o_id, kol_vo) values "
                  "('2026-03-10', 1, " +
                      QString::number(product) + ", " + QString::number(pressing) + ", 1)",
                  "update accounts_dep.brigade_job set kol_vo=1 where id=" + jobText,
                  "delete from accounts_dep.brigade_job where id=" + jobText,
                  "insert into accounts_dep.brigade_member(job_id, w_id, hours, ktu) values (" + jobText +
                      ", 1, 1, 1)",
                  "update accounts_dep.brigade_member set ktu=2 where job_id=" + jobText,
                  "delete from accounts_dep.brigade_member where job_id=" + jobText})
                QCOMPARE(sqlState([&] { writeAs(db, sql, {}); }), QString("42501"));
        }
        // The foreman enters a job but adds no member to one entered before.
        Database &foreman = *accounts.value("foreman");
        QCOMPARE(sqlState([&] {
                     writeAs(foreman,
                             "insert into accounts_dep.brigade_member(job_id, w_id, hours, ktu) values (" +
                                 jobText + ", " + QString::number(workers[9]) + ", 1, 1)",
                             {});
                 }),
                 QString("PWA01"));
        QCOMPARE(sqlState([&] {
                     Transaction tx(foreman);
                     foreman.run(
                         "insert into accounts_dep.brigade_job(data, smena, i_id, o_id, kol_vo, cena, ok) "
                         "values ('2026-03-10', 1, :i, :o, 1, 1, 'ok')",
                         {{"i", product}, {"o", pressing}});
                     tx.commit();
                 }),
                 QString("42501")); // neither a price nor a mark of its own

        // A closed month refuses the job's change, its delete and a new job.
        exec("insert into accounts_dep.closed_month(year, month, closed_by) values (2026, 3, 'тест')");
        read = readBrigadeJob(dm().ADO_DB, id);
        QVERIFY_THROWS_EXCEPTION(DbError, deleteBrigadeJob(dm(), read));
        QVERIFY_THROWS_EXCEPTION(DbError, saveBrigadeJob(dm(), job({{workers[9], 8, 100}}), nullptr));
        Database &admin = *accounts.value("admin");
        for (const QString &sql : {"update accounts_dep.brigade_member set hours=1 where job_id=" + jobText,
                                   "delete from accounts_dep.brigade_job where id=" + jobText,
                                   "insert into accounts_dep.brigade_job(data, smena, i_id, o_id, kol_vo) "
                                   "values ('2026-03-11', 1, " +
                                       QString::number(product) + ", " + QString::number(pressing) + ", 1)"})
            QCOMPARE(sqlState([&] { writeAs(admin, sql, {}); }), QString("PWM01"));
        QCOMPARE(scalar("select count(*) from accounts_dep.brigade_job").toInt(), 1);
    }

    // The job editor and "Бригадой…" of "Ввод смены": the card's workers become the members, its
    // first row's product, operation and pieces the job's; the shares shown are the database's.
    void enteredFromTheJobCard() {
        ShiftEntryWindow &entry = *forms().ShiftEntry;
        entry.prepare({kDay, false, 3});
        JobCardModel &model = entry.model();
        const QStringList rows[] = {{QString::number(workers[10]), "ПР-7", "Прессовка", "100", "2", "8"},
                                    {QString::number(workers[11]), "", "", "", "", "8"}};
        for (int r = 0; r < 2; ++r) {
            if (model.rowCount() <= r)
                model.appendRows(1);
            const int columns[] = {CardWorkerColumn, CardMarkColumn,    CardOperationColumn,
                                   CardPiecesColumn, CardDefectsColumn, CardHoursColumn};
            for (int c = 0; c < 6; ++c)
                if (!rows[r][c].isEmpty())
                    model.setData(model.index(r, columns[c]), rows[r][c], Qt::EditRole);
        }
        BrigadeJobEditor editor(dm());
        entry.enterAsBrigade(&editor);
        QCOMPARE(editor.Members->rowCount(), 2);
        QCOMPARE(editor.Members->item(0, 3)->text(), decimalText(1576.43, 2));
        QVERIFY(editor.savedJob() != 0);
        QCOMPARE(savedShares(dm().ADO_DB, editor.savedJob(), kDay),
                 (QVector<QPair<Id, qint64>>{{workers[10], 157643}, {workers[11], 157643}}));
        QVERIFY(entry.card().rows.isEmpty() || entry.card().rows.first().isEmpty());
        QCOMPARE(fixtures::dayCell(workers[11], 3, kDay).toInt(), 8);

        // The day's list shows it; the administrator's change of its members is saved.
        BrigadeJobsWindow list(dm(), Role::Administrator);
        list.showDay(kDay, 3, false);
        QCOMPARE(list.Grid->rowCount(), 1);
        QCOMPARE(list.Grid->item(0, 7)->text(), displayText(3152.86));
        list.Grid->setCurrentCell(0, 0);
        testing::onModal([&](QDialog *d) {
            auto *e = qobject_cast<BrigadeJobEditor *>(d);
            e->Members->item(1, 2)->setText("0,5");
            return e->save() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        list.change();
        QCOMPARE(savedShares(dm().ADO_DB, list.jobAt(0), kDay),
                 (QVector<QPair<Id, qint64>>{{workers[10], 210191}, {workers[11], 105095}}));
        // The history says what changed: the one member's КТУ, nothing of the other.
        QCOMPARE(
            scalar("select string_agg(action || ' ' || worker_id, ', ') from accounts_dep.change_history "
                   "where table_name='brigade_member' and action<>'insert' and record_id=:j",
                   {{"j", list.jobAt(0)}})
                .toString(),
            QString("update %1").arg(workers[11]));
    }
};

QTEST_MAIN(BrigadeJobsTest)
#include "test_brigade_jobs.moc"
