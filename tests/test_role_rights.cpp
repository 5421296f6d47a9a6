// The program's four roles as the database enforces them: an account of each group role runs plain
// statements outside the program, and what its role may not do is refused by the database itself.
#include "core/connection_string.h"
#include "core/database.h"
#include "core/db_error.h"
#include "core/scram_verifier.h"
#include "support/fixtures.h"
#include "support/test_program.h"
#include "ui/input_checks.h"

#include <QFile>
#include <QProcess>
#include <QTest>

using fixtures::exec;

namespace {
const QStringList kRoles{"reader", "foreman", "warehouse", "admin"};
const QString kPassword = QStringLiteral("Проверка-1'\"");
} // namespace

class RoleRightsTest : public QObject {
    Q_OBJECT
    QString database;
    QMap<QString, Database *> accounts; // role -> a connection as an account of it
    int worker = 0, priceRow = 0, record = 0, cell = 0, entry = 0;
    qint64 group = 0, product = 0;

    // The test database as account with password.
    QString as(const QString &account, const QString &password) const {
        ConnectionSettings s;
        s.server = "127.0.0.1";
        s.database = database;
        s.user = account;
        s.password = password;
        return connectionString(s);
    }

    // Runs statement (its parts split at "; ") as the account of role and rolls it back; empty when
    // it ran, else the error.
    QString attempt(const QString &role, const QString &statement) {
        Database &db = *accounts.value(role);
        try {
            Transaction tx(db);
            for (const QString &part : statement.split("; "))
                db.run(part);
            return {};
        } catch (const DbError &e) {
            return e.text();
        }
    }

private slots:
    void initTestCase() {
        testing::startProgram("role_rights");
        database = "piecework_role_rights";
        worker = fixtures::worker("Иванов И.И.");
        group = fixtures::group("Стеллажи");
        product = fixtures::product("СТ-101", group);
        priceRow = fixtures::priceRow(product, fixtures::operationType("Резка"), 0, 10);
        record = fixtures::record({worker, priceRow, QDate(2024, 3, 5)});
        // The household work's price list row: 150 an hour.
        fixtures::priceRow(7777, 7777, 0, 150);
        entry = fixtures::entry({.worker = worker, .group = group, .date = QDate(2024, 3, 7), .price = 150});
        cell = fixtures::scalar(
                   "insert into accounts_dep.h_tabel(w_id, smena, month, year, d5) values (:w, 1, 3, "
                   "2024, 8) returning id",
                   {{"w", worker}})
                   .toInt();
        for (const QString &role : kRoles) {
            const QString account = "piecework_test_" + role;
            exec(QString("drop role if exists %1").arg(account));
            // The password as a person might choose it: apostrophe, quote and Cyrillic letters.
            exec(QString("create role %1 login password %2 in role piecework_%3")
                     .arg(account, "'" + QString(kPassword).replace("'", "''") + "'", role));
            auto *db = new Database("account_" + role);
            db->connect(as(account, kPassword));
            accounts.insert(role, db);
        }
        // The administrator's own account is one of the program's.
        accounts.value("admin")->run(
            "select accounts_dep.adopt_account('piecework_test_admin', 'piecework_admin')");
    }

    void cleanupTestCase() {
        qDeleteAll(accounts);
        accounts.clear();
        for (const QString &role : kRoles)
            exec("drop role if exists piecework_test_" + role);
    }

    void statements_data() {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("allowed"); // the roles that may, in the order of kRoles: r f w a
        const QString all = "rfwa", admin = "a";
        QTest::newRow("read the records") << "select count(*) from accounts_dep.smena" << all;
        QTest::newRow("read the persons") << "select count(*) from cmn_contractor.person" << all;
        QTest::newRow("read the history") << "select count(*) from accounts_dep.change_history" << admin;
        QTest::newRow("add a household entry")
            << QString(
                   "insert into accounts_dep.fatigue(id_nom, id_o, id_p, d_date, i_mnth, i_year, i_smena, "
                   "cnt, price, i_holiday, i_night) values (%1, 7777, %2, '2024-03-06', 3, 2024, 1, 4, 150, "
                   "0, 0)")
                   .arg(group)
                   .arg(worker)
            << all;
        QTest::newRow("write a day cell")
            << QString("update accounts_dep.h_tabel set d6=4 where id=%1").arg(cell) << all;
        QTest::newRow("add a record")
            << QString(
                   "insert into accounts_dep.smena(w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, "
                   "time, vvod, ok, prize, id_doc, id_doc_item, f_gds_qty_use, id_gds_use, id_cons_use) "
                   "select %1, i_id, id, 10, 5, 0, '2024-03-06', 1, 0, 4, '2024-03-06', 'no', 0, 0, 0, 0, "
                   "0, 0 from accounts_dep.oper where id=%2")
                   .arg(worker)
                   .arg(priceRow)
            << "fa";
        // "Ввод смены" writes a card's records in one statement, and their cells in another.
        QTest::newRow("add a job card's records at once")
            << QString(
                   "insert into accounts_dep.smena(w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, "
                   "time, vvod, ok, prize, id_doc, id_doc_item, f_gds_qty_use, id_gds_use, id_cons_use) "
                   "select "
                   "g.w, o.i_id, o.id, 10, g.k, 0, '2024-03-06', 2, 0, 4, '2024-03-06', 'no', 0, 0, 0, 0, 0, "
                   "0 "
                   "from unnest(cast('{%1}' as numeric[]), cast('{5}' as integer[])) as g(w, k) join "
                   "accounts_dep.oper o on o.id=%2")
                   .arg(worker)
                   .arg(priceRow)
            << "fa";
        QTest::newRow("write a job card's day cells")
            << QString(
                   "with t as (select %1::numeric as w_id, 4 as total), u as (update accounts_dep.h_tabel h "
                   "set d6=t.total from t where h.w_id=t.w_id and h.smena=1 and h.month=3 and h.year=2024 "
                   "returning h.w_id) insert into accounts_dep.h_tabel(smena, w_id, month, year, d6) select "
                   "1, "
                   "t.w_id, 3, 2024, t.total from t where t.w_id not in (select w_id from u)")
                   .arg(worker)
            << all;
        QTest::newRow("accept a record")
            << QString("update accounts_dep.smena set ok='ok' where id=%1").arg(record) << "wa";
        QTest::newRow("change a record's pieces")
            << QString("update accounts_dep.smena set kol_vo=kol_vo+1 where id=%1").arg(record) << admin;
        QTest::newRow("accept and change the pieces")
            << QString("update accounts_dep.smena set ok='ok', kol_vo=kol_vo+1 where id=%1").arg(record)
            << admin;
        QTest::newRow("delete a record")
            << QString("delete from accounts_dep.smena where id=%1").arg(record) << admin;
        QTest::newRow("change a price")
            << QString("update accounts_dep.norm set price=price+1 where o_id=%1").arg(priceRow) << admin;
        QTest::newRow("add an operation type")
            << "insert into accounts_dep.vid_oper(vid) values ('Гибка')" << admin;
        QTest::newRow("close a month")
            << "insert into accounts_dep.closed_month(year, month, closed_by) values (2024, 3, 'проверка')"
            << admin;
        QTest::newRow("rebuild a month")
            << "delete from accounts_dep.h_tabel where month=3 and year=2024" << admin;
        QTest::newRow("rename a group")
            << QString("update cmn_classifier.item set s_caption='Полки' where id=%1").arg(group) << admin;
        // Only the administrator's copy of a newer build raises the stamp, and only through the function:
        // any account could otherwise end every running copy.
        QTest::newRow("raise the build's stamp by hand") << "update accounts_dep.ver set d=d, t=t"
                                                         << "";
        QTest::newRow("raise the build's stamp")
            << "select accounts_dep.raise_build_stamp(20240101, 0)" << admin;
        QTest::newRow("a record with an id of one's choosing")
            << QString(
                   "insert into accounts_dep.smena(id, w_id, i_id, o_id, cena, kol_vo, brak, data, smena, "
                   "color, time, vvod, ok, prize) select 99999, %1, i_id, id, 10, 5, 0, '2024-03-06', 1, 0, "
                   "4, "
                   "'2024-03-06', 'no', 0 from accounts_dep.oper where id=%2")
                   .arg(worker)
                   .arg(priceRow)
            << "";
        QTest::newRow("an entry with an id of one's choosing")
            << QString(
                   "insert into accounts_dep.fatigue(id, id_nom, id_o, id_p, d_date, i_mnth, i_year, cnt, "
                   "price) values (99999, %1, 7777, %2, '2024-03-06', 3, 2024, 4, 150)")
                   .arg(group)
                   .arg(worker)
            << "";
        QTest::newRow("the version row's separator") << "update accounts_dep.ver set delim=delim"
                                                     << "";
        // A timesheet row keeps its key: moved out of the month, to another worker or kind, its hours
        // would go with no record behind them; a second row of the same key would count them twice.
        QTest::newRow("a timesheet row moved out of its month")
            << QString("update accounts_dep.h_tabel set month=13 where id=%1").arg(cell) << "";
        QTest::newRow("a timesheet row given to another worker")
            << QString("update accounts_dep.h_tabel set w_id=w_id+1 where id=%1").arg(cell) << "";
        QTest::newRow("a shift row made a household row")
            << QString("update accounts_dep.h_tabel set i_type=7777 where id=%1").arg(cell) << "";
        // The history's trigger functions serve the program's tables alone: none may put them on a
        // table of its own to forge rows of the history.
        for (const QString &function : {QString("keep_history"), QString("keep_month_history")})
            QTest::newRow(qPrintable("a trigger of one's own with " + function))
                << "create temporary table smena(id integer, w_id integer, data date); create trigger forged "
                   "after insert on smena for each row execute function accounts_dep." +
                       function + "()"
                << "";
        // Locks: the month lock is taken through the program's functions (the exclusive one by the
        // administrator's rebuild and closing); its table, and the household entries' table as a whole,
        // are nobody's to lock; a record's row only the roles that write it may lock.
        QTest::newRow("the month lock, shared")
            << "select accounts_dep.lock_months_shared('{202403}')" << all;
        QTest::newRow("the month lock, exclusive")
            << "select accounts_dep.lock_month_exclusive(2024, 3)" << admin;
        QTest::newRow("the month locks' table locked")
            << "select count(*) from (select 1 from accounts_dep.month_lock for update) x"
            << "";
        QTest::newRow("the household entries' table locked")
            << "lock table accounts_dep.fatigue in access exclusive mode"
            << "";
        QTest::newRow("the records locked")
            << "select count(*) from (select 1 from accounts_dep.smena for update) x"
            << "wa";
        QTest::newRow("a household entry deleted by hand")
            << QString("delete from accounts_dep.fatigue where id=%1").arg(entry) << "";
        QTest::newRow("a household entry deleted through the function")
            << QString("select accounts_dep.delete_household_entry(%1, null)").arg(entry) << all;
        QTest::newRow("the migrations' list") << "delete from accounts_dep.schema_migration where version=4"
                                              << "";
    }

    void statements() {
        QFETCH(QString, statement);
        QFETCH(QString, allowed);
        for (int i = 0; i < kRoles.size(); ++i) {
            const bool may = allowed.contains("rfwa"[i]);
            const QString error = attempt(kRoles[i], statement);
            if (may)
                QVERIFY2(error.isEmpty(), qPrintable(kRoles[i] + ": " + error));
            else
                QVERIFY2(error.startsWith("Нет прав на это действие: база данных отказала ("),
                         qPrintable(kRoles[i] + " was let through or failed otherwise: " + error));
        }
    }

    // What wages are made of, written by hand as an account of each role: the database refuses it
    // or stores what the records give, whatever the statement says.
    void wagesDerivedOrChecked_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>(
            "check"); // read afterwards in the same transaction ("committed: " by the owner)
        QTest::addColumn<QString>("expected"); // what check reads, or the refusal's text
        const QString newRecord =
            QString("insert into accounts_dep.smena(w_id, i_id, o_id, cena, kol_vo, brak, data, "
                    "smena, color, time, vvod, ok, prize) values (%1, %2, %3, %4, 100, 0, "
                    "'2024-03-06', %5, 0, 8, '2024-03-06', '%6', %7)")
                .arg(worker)
                .arg(product)
                .arg(priceRow);
        const QString lastRecord =
            "select cena || '/' || ok || '/' || prize from accounts_dep.smena order by id desc limit 1";
        const QString refusedPrice = "Цена записи не совпадает с ценой прейскуранта (10.0000, смена %1)";
        QTest::newRow("a foreman's free price")
            << "foreman" << newRecord.arg(99).arg(1).arg("no").arg(0) << "" << refusedPrice.arg(1);
        QTest::newRow("a foreman's overtime")
            << "foreman" << newRecord.arg(15).arg(4).arg("no").arg(0) << lastRecord << "15/no/0";
        QTest::newRow("a foreman's day off")
            << "foreman" << newRecord.arg(20).arg(1).arg("no").arg(0) << lastRecord << "20/no/0";
        QTest::newRow("a foreman's record accepted, with a bonus")
            << "foreman" << newRecord.arg(10).arg(1).arg("ok").arg(500) << lastRecord << "10/no/0";
        QTest::newRow("a foreman's day-off third shift")
            << "foreman" << newRecord.arg(24).arg(3).arg("no").arg(0) << lastRecord << "24/no/0";
        QTest::newRow("a foreman's third shift at the first shift's price")
            << "foreman" << newRecord.arg(10).arg(3).arg("no").arg(0) << "" << refusedPrice.arg(3);
        QTest::newRow("a foreman's record of another product")
            << "foreman"
            << QString("insert into accounts_dep.smena(w_id, i_id, o_id, cena, kol_vo, brak, data, smena, "
                       "color, time, "
                       "vvod, ok, prize) values (%1, %2, %3, 10, 100, 0, '2024-03-06', 1, 0, 8, "
                       "'2024-03-06', 'no', 0)")
                   .arg(worker)
                   .arg(product + 1000)
                   .arg(priceRow)
            << ""
            << "Изделие записи не совпадает с изделием строки прейскуранта";
        QTest::newRow("the reader's hours in a day cell")
            << "reader" << QString("update accounts_dep.h_tabel set d5=24, d9=12 where id=%1").arg(cell)
            << QString("select d5 || '/' || coalesce(d9::text, '-') from accounts_dep.h_tabel where id=%1")
                   .arg(cell)
            << "8/-";
        QTest::newRow("the reader's new timesheet row")
            << "reader"
            << QString("insert into accounts_dep.h_tabel(w_id, smena, month, year, d5, d7) values (%1, 2, 3, "
                       "2024, "
                       "24, 24)")
                   .arg(worker)
            << "select coalesce(d5::text, '-') || '/' || coalesce(d7::text, '-') from accounts_dep.h_tabel "
               "where smena=2"
            << "-/-";
        QTest::newRow("the administrator's hours by hand")
            << "admin" << QString("update accounts_dep.h_tabel set d5=24 where id=%1").arg(cell)
            << QString("select d5 from accounts_dep.h_tabel where id=%1").arg(cell) << "8";
        const QString refusedEntry =
            "Цена хоз. работы должна быть ценой нормы её вида (или среднесдельной ценой работника)";
        QTest::newRow("a household entry at any price")
            << "reader"
            << QString(
                   "insert into accounts_dep.fatigue(id_nom, id_o, id_p, d_date, i_mnth, i_year, cnt, price) "
                   "values (%1, 7777, %2, '2024-03-08', 3, 2024, 4, 50000)")
                   .arg(group)
                   .arg(worker)
            << "" << refusedEntry;
        QTest::newRow("a household entry repriced")
            << "foreman"
            << QString("update accounts_dep.fatigue set price=50000, cnt=24 where id=%1").arg(entry) << ""
            << refusedEntry;
        QTest::newRow("a household entry at the norm's price, day off, at night")
            << "warehouse"
            << QString(
                   "insert into accounts_dep.fatigue(id_nom, id_o, id_p, d_date, i_mnth, i_year, cnt, price, "
                   "i_holiday, i_night) values (%1, 7777, %2, '2024-03-08', 3, 2024, 4, 360, 1, 1)")
                   .arg(group)
                   .arg(worker)
            << "select price from accounts_dep.fatigue order by id desc limit 1"
            << "360";
        QTest::newRow("an entry's hours changed")
            << "reader" << QString("update accounts_dep.fatigue set cnt=3 where id=%1").arg(entry)
            << QString("select cnt * price from accounts_dep.fatigue where id=%1").arg(entry) << "450";
        QTest::newRow("the history's person named by the client")
            << "foreman"
            << "set local piecework.login_role = 'Администратор'; set local piecework.login_text = '7093'; " +
                   newRecord.arg(10).arg(1).arg("no").arg(0)
            << "committed: select login_role || '/' || login_text || '/' || db_user from "
               "accounts_dep.change_history order by id desc limit 1"
            << "Мастер/piecework_test_foreman/piecework_test_foreman";

        // The numbers a price is multiplied by stay within what the editors allow, for every account
        // of the program: otherwise a record at the list price pays billions, and a day holds 2000 hours.
        const QString anyRecord =
            QString(
                "insert into accounts_dep.smena(w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, "
                "time, vvod, ok, prize) values (%1, %2, %3, 10, %4, %5, '2024-03-12', 1, 0, %6, "
                "'2024-03-12', 'no', 0)")
                .arg(worker)
                .arg(product)
                .arg(priceRow);
        const QString outOfBounds =
            "Количество, брак, часы или цена записи вне допустимых пределов: штук от 0 до 1000000, брак не "
            "больше количества, часов от 0 до 24, цена не отрицательная, сумма записи не больше 1000000";
        const struct {
            const char *name, *role, *pieces, *defects, *hours;
        } records[] = {
            {"a billion pieces", "foreman", "1000000000", "0", "8"},
            {"200,000 pieces at the list price", "foreman", "200000", "0", "0"},
            {"pieces not a number", "foreman", "'NaN'", "0", "8"},
            {"pieces infinite", "foreman", "'Infinity'", "0", "8"},
            {"half a piece", "foreman", "2.5", "0", "8"},
            {"negative pieces", "foreman", "-5000", "0", "8"},
            {"negative defects", "foreman", "10", "-32768", "8"},
            {"defects above the pieces", "foreman", "10", "11", "8"},
            {"2000 hours", "foreman", "10", "0", "2000"},
            {"negative hours", "foreman", "10", "0", "-20"},
            {"the administrator's billion pieces", "admin", "1000000000", "0", "8"},
        };
        for (const auto &r : records)
            QTest::newRow(r.name) << r.role << anyRecord.arg(r.pieces, r.defects, r.hours) << ""
                                  << outOfBounds;
        QTest::newRow("a day of two 16-hour records")
            << "foreman" << anyRecord.arg("10", "0", "16") + "; " + anyRecord.arg("10", "0", "16") << ""
            << "У работника за 12.03.2024 будет 32 ч во всех сменах и хоз. работах, а в сутках 24 часа";
        QTest::newRow("the bounds' edges")
            << "admin" << anyRecord.arg("100000", "32767", "24") << lastRecord << "10/no/0";

        const QString anyEntry =
            QString(
                "insert into accounts_dep.fatigue(id_nom, id_o, id_p, d_date, i_mnth, i_year, cnt, price, "
                "i_holiday, i_night) values (%1, %2, %3, %4, %5, %6, %7, %8, %9, 0)")
                .arg(group);
        const QString rate =
            QString("accounts_dep.average_piece_rate(%1, %2, 3, 2024, 0)").arg(worker).arg(group);
        const QString hoursRefused = "Часы хоз. работы: целое число от 0 до 24";
        const QString monthRefused = "Месяц и год хоз. работы должны быть месяцем и годом её даты";
        const struct {
            const char *name;
            QString statement, expected;
        } entries[] = {
            {"an average-rate entry with a day-off mark of 9",
             anyEntry.arg("7778").arg(worker).arg("'2024-03-12'", "3", "2024", "4", rate + "*10", "9"),
             "Отметки выходного и ночных часов хоз. работы: 0 или 1"},
            {"household hours 100000",
             anyEntry.arg("7777").arg(worker).arg("'2024-03-12'", "3", "2024", "100000", "150", "0"),
             hoursRefused},
            {"household hours -1000",
             anyEntry.arg("7777").arg(worker).arg("'2024-03-12'", "3", "2024", "-1000", "150", "0"),
             hoursRefused},
            {"another's entry given 5000 hours",
             QString("update accounts_dep.fatigue set cnt=5000 where id=%1").arg(entry), hoursRefused},
            {"an average-rate price not a number",
             anyEntry.arg("7778").arg(worker).arg("'2024-03-12'", "3", "2024", "4", "'NaN'", "0"),
             "Цена хоз. работы должна быть числом не меньше 0"},
            {"an entry of another month than its date's",
             anyEntry.arg("7777").arg(worker).arg("'2024-03-12'", "4", "2024", "4", "150", "0"),
             monthRefused},
            {"an entry with no date",
             anyEntry.arg("7777").arg(worker).arg("null", "3", "2024", "4", "150", "0"), monthRefused},
        };
        for (const auto &e : entries)
            QTest::newRow(e.name) << "reader" << e.statement << "" << e.expected;
        // The honest average-rate entry, at the worker's true rate (good pieces' money per hour).
        QTest::newRow("an average-rate entry at the worker's rate")
            << "reader" << anyEntry.arg("7778").arg(worker).arg("'2024-03-12'", "3", "2024", "4", rate, "0")
            << "select (price = " + rate +
                   ") || '/' || (price > 0) from accounts_dep.fatigue order by id desc limit 1"
            << "true/true";

        // Who closed a month is the account the server knows; the workstation's words stay beside it.
        QTest::newRow("a month closed in someone else's name")
            << "admin"
            << "insert into accounts_dep.closed_month(year, month, closed_at, closed_by) values (2031, 1, "
               "'2001-01-01', 'Администратор, kontora')"
            << "select closed_by || '/' || (closed_at > '2020-01-01') from accounts_dep.closed_month where "
               "year=2031"
            << "piecework_test_admin (Администратор, kontora)/true";
        // The build's stamp never goes past the server's time; an account is enabled or not, never null.
        const QString later = QDate::currentDate().addDays(2).toString("yyyyMMdd");
        QTest::newRow("the build's stamp raised past now")
            << "admin" << QString("select accounts_dep.raise_build_stamp(%1, 86399)").arg(later) << ""
            << QString("Отметка сборки %1 неверна: она позже текущего времени сервера").arg(later);
        QTest::newRow("one's own account neither enabled nor disabled")
            << "admin"
            << "select accounts_dep.set_account_enabled('piecework_test_admin', null)"
            << ""
            << "Укажите, включена ли учётная запись";
    }

    void wagesDerivedOrChecked() {
        QFETCH(QString, role);
        QFETCH(QString, statement);
        QFETCH(QString, check);
        QFETCH(QString, expected);
        Database &db = *accounts.value(role);
        QString got;
        try {
            Transaction tx(db);
            for (const QString &part : statement.split("; "))
                db.run(part);
            if (check.startsWith("committed: ")) {
                tx.commit();
                got = fixtures::scalar(check.mid(11)).toString();
            } else {
                QSqlQuery q = db.run(check.isEmpty() ? "select 'written'" : check);
                got = q.next() ? q.value(0).toString() : "no row";
            }
        } catch (const DbError &e) {
            got = e.text();
        }
        QCOMPARE(got, expected);
    }

    // The start account, whose password every workstation's file holds, reads the version row and
    // cannot move the stamp, by hand or through the function.
    void theStartAccountStopsNobody() {
        exec("drop role if exists piecework_test_start");
        exec("create role piecework_test_start login password 'start-password' in role piecework_start");
        Database db("start");
        db.connect(as("piecework_test_start", "start-password"));
        QVERIFY(db.run("select d from accounts_dep.ver").next());
        for (const QString &statement : {QString("update accounts_dep.ver set d=99991231"),
                                         QString("select accounts_dep.raise_build_stamp(20240101, 0)")}) {
            QString error;
            try {
                db.run(statement);
            } catch (const DbError &e) {
                error = e.text();
            }
            QVERIFY2(error.startsWith("Нет прав на это действие"), qPrintable(statement + ": " + error));
        }
        // Nor can it take the month lock of the saves: its own advisory lock on the month (the lock
        // of an earlier build) keeps no foreman waiting, and the program's lock is not its to take.
        QVERIFY(db.run("select pg_advisory_lock(74101, 202403)").next());
        QVERIFY2(attempt("foreman", "select accounts_dep.lock_months_shared('{202403}')").isEmpty(),
                 "a foreman's save waits for the start account");
        for (const QString &statement :
             {QString("select accounts_dep.lock_months_shared('{202403}')"),
              QString("select count(*) from (select 1 from accounts_dep.month_lock for update) x"),
              QString("create temporary table closed_month(year integer, month integer)"),
              QString("create trigger forged after insert on closed_month for each row execute function "
                      "accounts_dep.keep_month_history()")}) {
            QString error;
            try {
                db.run(statement);
            } catch (const DbError &e) {
                error = e.text();
            }
            if (statement.startsWith("create temporary"))
                QVERIFY2(error.isEmpty(), qPrintable(error)); // the server's default, left as it is
            else
                QVERIFY2(error.startsWith("Нет прав на это действие"), qPrintable(statement + ": " + error));
        }
        db.run("discard temp"); // so that the role can be dropped at once
        // The program's roles move it forward only, and never past now.
        QCOMPARE(asAdmin("select accounts_dep.raise_build_stamp(99991231, 0)"),
                 "Отметка сборки 99991231 неверна: она позже текущего времени сервера");
        db.close();
        exec("drop role piecework_test_start");
    }

    // A connection as account with password; empty when it opened, else why not.
    QString logIn(const QString &account, const QString &password) {
        Database db("login_" + account);
        try {
            db.connect(as(account, password));
            return {};
        } catch (const DbError &e) {
            return e.text();
        }
    }
    QString asAdmin(const QString &statement, const SqlParams &params = {}) {
        try {
            accounts.value("admin")->run(statement, params);
            return {};
        } catch (const DbError &e) {
            return e.text();
        }
    }

    // The server's log of this cluster, from where it has grown to now; null when it cannot be read.
    static QString serverLogSince(qint64 from) {
        QProcess p;
        p.start(PIECEWORK_SOURCE_DIR "/scripts/db", {"socketdir"});
        p.waitForFinished();
        QFile log(QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed() + "/server.log");
        if (!log.open(QIODevice::ReadOnly))
            return {};
        log.seek(qMin(from, log.size()));
        return QString::fromUtf8(log.readAll() + ' ');
    }
    static qint64 serverLogSize() { return serverLogSince(0).toUtf8().size(); }

    // The administrator's account adds, changes and disables accounts through the program's
    // functions, and only accounts of the program; no other role may call them. A password travels
    // only as its verifier: the server takes the login afterwards, and its log never holds it.
    void accountsThroughTheFunctions() {
        exec("drop role if exists piecework_test_new");
        // The log holds every statement and its parameters meanwhile: what travels is there to see.
        QCOMPARE(testing::shell(PIECEWORK_SOURCE_DIR "/scripts/db logstatements on"), 0);
        QVERIFY2(!serverLogSince(0).isNull(), "the server's log cannot be read");
        const qint64 logFrom = serverLogSize();
        // An ASCII one, one with Cyrillic letters and a space, one that SASLprep changes (a
        // no-break space and a ligature).
        const QString first = "first-Password#1", second = "второй пароль",
                      third = QString::fromUtf8("ﬁx\u00a0пароль");
        QCOMPARE(asAdmin("select accounts_dep.add_account(:a, :f, :g, :p)", {{"a", "piecework_test_new"},
                                                                             {"f", "Новиков Н.Н."},
                                                                             {"g", "piecework_foreman"},
                                                                             {"p", scramVerifier(first)}}),
                 QString());
        QCOMPARE(logIn("piecework_test_new", first), QString());
        QCOMPARE(
            fixtures::scalar("select full_name || ' ' || account_role from accounts_dep.accounts() where "
                             "account='piecework_test_new'")
                .toString(),
            "Новиков Н.Н. piecework_foreman");
        // The full name is the program's to keep, not the server's role comment every login reads.
        QVERIFY(fixtures::scalar("select shobj_description(oid, 'pg_authid') from pg_roles where "
                                 "rolname='piecework_test_new'")
                    .isNull());
        // A new role and a reset password take effect at once; a disabled account cannot log in.
        QCOMPARE(
            asAdmin("select accounts_dep.set_account_group('piecework_test_new', 'piecework_warehouse')"),
            QString());
        QCOMPARE(fixtures::scalar("select accounts_dep.account_group('piecework_test_new')").toString(),
                 "piecework_warehouse");
        // And those where SASLprep's own tables decide, as the server and libpq read them: a
        // character unassigned in Unicode 3.2 (the rouble sign: the bytes as they are), a zero-width
        // space (a space, not nothing), and right-to-left letters mixed with Latin ones (the bytes).
        const QString rouble = QString::fromUtf8("Пароль№1₽"),
                      zeroWidth = QString::fromUtf8("пароль\u200bвход"),
                      mixed = QString::fromUtf8("abc\u05e9\u05dc\u05d5\u05dd");
        for (const QString &password : {second, rouble, zeroWidth, mixed, third}) {
            QCOMPARE(asAdmin("select accounts_dep.set_account_password('piecework_test_new', :p)",
                             {{"p", scramVerifier(password)}}),
                     QString());
            QVERIFY(!logIn("piecework_test_new", first).isEmpty());
            QCOMPARE(logIn("piecework_test_new", password), QString());
        }
        QCOMPARE(asAdmin("select accounts_dep.set_account_enabled('piecework_test_new', false)"), QString());
        QVERIFY(!logIn("piecework_test_new", third).isEmpty());
        QCOMPARE(asAdmin("select accounts_dep.set_account_enabled('piecework_test_new', true)"), QString());
        QCOMPARE(logIn("piecework_test_new", third), QString());

        // What the functions refuse, in their own words.
        QCOMPARE(asAdmin("select accounts_dep.set_account_password('piecework_test_new', 'plain-password')"),
                 "Пароль принимается только как проверочное значение SCRAM-SHA-256, рассчитанное программой");
        QCOMPARE(asAdmin("select accounts_dep.add_account('pg_evil', '', 'piecework_foreman', :p)",
                         {{"p", scramVerifier(first)}}),
                 "Имена, начинающиеся с pg_, заняты сервером");
        QCOMPARE(asAdmin("select accounts_dep.add_account('piecework_test_new', '', 'piecework_foreman', :p)",
                         {{"p", scramVerifier(first)}}),
                 "Учётная запись piecework_test_new уже есть");
        QCOMPARE(asAdmin("select accounts_dep.set_account_group('sys', 'piecework_admin')"),
                 "Учётная запись sys не относится к программе");
        QCOMPARE(asAdmin("select accounts_dep.set_account_group('piecework_test_new', 'pg_read_all_data')"),
                 "Роль должна быть одной из ролей программы");
        QCOMPARE(asAdmin("select accounts_dep.set_account_group('piecework_test_admin', 'piecework_reader')"),
                 "Свою роль изменить нельзя");
        // A foreman cannot make itself an administrator, nor learn another's group.
        const QString refused =
            attempt("foreman", "select accounts_dep.set_account_group('piecework_test_foreman', "
                               "'piecework_admin')");
        QVERIFY2(refused.startsWith("Нет прав на это действие"), qPrintable(refused));
        QCOMPARE(fixtures::scalar("select accounts_dep.account_group('piecework_test_foreman')").toString(),
                 "piecework_foreman");
        {
            QSqlQuery q = accounts.value("foreman")->run(
                "select accounts_dep.account_group('piecework_test_admin') || '/' || "
                "accounts_dep.account_group('piecework_test_foreman')");
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), "/piecework_foreman");
        }
        const QString log = serverLogSince(logFrom);
        QCOMPARE(testing::shell(PIECEWORK_SOURCE_DIR "/scripts/db logstatements off"), 0);
        QVERIFY2(log.contains("accounts_dep.set_account_password") && log.contains("SCRAM-SHA-256$4096:"),
                 qPrintable(log.right(2000)));
        for (const QString &password : {first, second, third, rouble, zeroWidth, mixed})
            QVERIFY2(!log.contains(password), qPrintable(log.right(2000)));
        exec("drop role piecework_test_new");
    }

    // The functions act only on the program's own accounts: not on a company login that holds
    // another role, nor on a company group with members; an existing plain login is adopted once
    // and then managed; a disabled account's open session ends.
    void onlyTheProgramsAccounts() {
        exec("drop role if exists piecework_test_company, piecework_test_group, piecework_test_member, "
             "piecework_test_plain, piecework_test_staff");
        exec("create role piecework_test_staff nologin");
        exec("create role piecework_test_company login password 'company-pass' in role piecework_reader, "
             "piecework_test_staff");
        exec("create role piecework_test_group nologin in role piecework_reader");
        exec("create role piecework_test_member login in role piecework_test_group");
        exec("create role piecework_test_plain login password 'plain-password'");
        const QString verifier = scramVerifier("новый пароль");
        for (const QString &account : {QString("piecework_test_company"), QString("piecework_test_group")}) {
            QCOMPARE(asAdmin("select accounts_dep.set_account_password(:a, :p)",
                             {{"a", account}, {"p", verifier}}),
                     QString("Учётная запись %1 не относится к программе").arg(account));
            QCOMPARE(
                asAdmin("select accounts_dep.set_account_group(:a, 'piecework_admin')", {{"a", account}}),
                QString("Учётная запись %1 не относится к программе").arg(account));
        }
        QVERIFY(asAdmin("select accounts_dep.adopt_account('piecework_test_company', 'piecework_reader')")
                    .endsWith("не относится к программе: у неё есть другие роли, члены или права"));
        // A login that owns something, or holds a grant of its own, is not taken over with it.
        exec("drop schema if exists piecework_test_finance cascade");
        exec("drop role if exists piecework_test_owner, piecework_test_granted");
        exec("create role piecework_test_owner login password 'owner-password'");
        // The schema is made (and dropped) as a member of its owner, which the login then is no more.
        exec("grant piecework_test_owner to current_user");
        exec("create schema piecework_test_finance authorization piecework_test_owner");
        exec("revoke piecework_test_owner from current_user");
        exec("create role piecework_test_granted login password 'granted-password'");
        exec("grant select on accounts_dep.ver to piecework_test_granted");
        for (const QString &account : {QString("piecework_test_owner"), QString("piecework_test_granted")})
            QVERIFY(
                asAdmin(QString("select accounts_dep.adopt_account('%1', 'piecework_reader')").arg(account))
                    .endsWith("не относится к программе: у неё есть другие роли, члены или права"));
        exec("grant piecework_test_owner to current_user");
        exec("drop schema piecework_test_finance cascade");
        exec("revoke select on accounts_dep.ver from piecework_test_granted");
        exec("drop role piecework_test_owner, piecework_test_granted");
        QCOMPARE(asAdmin("select accounts_dep.adopt_account('piecework_test_plain', 'piecework_foreman')"),
                 QString());
        QCOMPARE(asAdmin("select accounts_dep.set_account_password('piecework_test_plain', :p)",
                         {{"p", verifier}}),
                 QString());
        // The adopted account at work; disabled, its open session ends at once.
        Database plain("plain");
        plain.connect(as("piecework_test_plain", "новый пароль"));
        QCOMPARE(plain.run("select accounts_dep.account_group(session_user)").next(), true);
        QCOMPARE(asAdmin("select accounts_dep.set_account_enabled('piecework_test_plain', false)"),
                 QString());
        QString after;
        try {
            plain.run("select 1");
        } catch (const DbError &e) {
            after = e.text();
        }
        QVERIFY2(!after.isEmpty(), "a disabled account's session goes on");
        plain.close();
        exec("drop role piecework_test_company, piecework_test_member, piecework_test_group, "
             "piecework_test_plain, piecework_test_staff");
    }

    // Every right of the groups, and every function PUBLIC may run, is the list the architecture
    // page gives: a new grant is a decision, not an accident.
    void rightsAreTheDocumentedOnes() {
        QSqlQuery q = accounts.value("admin")->run(
            "with grantee(oid, name) as ( "
            "  select 0::oid, 'PUBLIC' union all "
            "  select oid, rolname::text from pg_roles "
            "   where rolname in ('piecework_reader', 'piecework_foreman', 'piecework_warehouse', "
            "'piecework_admin', 'piecework_start')), "
            "grants(object, who, what) as ( "
            "  select p.oid::regprocedure::text, g.name, a.privilege_type "
            "    from pg_proc p join pg_namespace n on n.oid = p.pronamespace "
            "   cross join lateral aclexplode(coalesce(p.proacl, acldefault('f', p.proowner))) a "
            "    join grantee g on g.oid = a.grantee "
            "   where n.nspname = 'accounts_dep' "
            "  union all "
            "  select c.oid::regclass::text, g.name, a.privilege_type "
            "    from pg_class c cross join lateral aclexplode(c.relacl) a join grantee g on g.oid = "
            "a.grantee "
            "   where g.name <> 'PUBLIC' "
            "  union all "
            "  select c.oid::regclass::text, g.name, "
            "         a.privilege_type || '(' || regexp_replace(string_agg(att.attname, ',' order by "
            "att.attnum), 'd1,d2,.*,d31', 'd1..d31') || ')' "
            "    from pg_class c join pg_attribute att on att.attrelid = c.oid "
            "   cross join lateral aclexplode(att.attacl) a join grantee g on g.oid = a.grantee "
            "   where g.name <> 'PUBLIC' "
            "   group by c.oid, g.name, a.privilege_type) "
            ", per_role(object, who, what) as ( "
            "  select object, replace(who, 'piecework_', ''), string_agg(what, ', ' order by what collate "
            "\"C\") "
            "    from grants group by object, who) "
            "select object || ': ' || what || ' to ' || string_agg(who, ', ' order by array_position( "
            "         array['PUBLIC', 'start', 'reader', 'foreman', 'warehouse', 'admin'], who)) "
            "  from per_role group by object, what order by object collate \"C\", what collate \"C\"");
        QStringList granted;
        while (q.next())
            granted << q.value(0).toString();
        QFile page(PIECEWORK_SOURCE_DIR "/docs/architecture.md");
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(page.readAll());
        const qsizetype begin = text.indexOf("<!-- rights:begin -->\n```text\n"),
                        end = text.indexOf("```\n<!-- rights:end -->");
        QVERIFY(begin >= 0 && end > begin);
        const QStringList documented =
            text.mid(begin, end - begin).section('\n', 2).split('\n', Qt::SkipEmptyParts);
        for (const QString &line : granted)
            QVERIFY2(documented.contains(line), qPrintable("granted, not documented: " + line));
        for (const QString &line : documented)
            QVERIFY2(granted.contains(line), qPrintable("documented, not granted: " + line));
    }

    // The editors and the database refuse the same numbers: each bound is said once per language.
    void theBoundsAreTheEditors() {
        QSqlQuery q = accounts.value("foreman")->run(
            "select accounts_dep.most_pieces(), accounts_dep.most_defects(), accounts_dep.most_hours(), "
            "accounts_dep.most_pay()");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toLongLong(), kMostPiecesInARecord);
        QCOMPARE(q.value(1).toLongLong(), kMostDefectsInARecord);
        QCOMPARE(q.value(2).toInt(), kMostHoursInADay);
        QCOMPARE(q.value(3).toDouble(), kMostPayOfARecord);
    }

    // A refusal is told by its code, not its words: the program's own (a price that is not the
    // list's), a refused right, a sum too large for its column.
    void refusalsAreToldByTheirCodes() {
        Database &foreman = *accounts.value("foreman");
        auto stateOf = [](Database &db, const QString &sql) {
            try {
                db.run(sql);
            } catch (const DbError &e) {
                return QPair<QString, QString>{e.sqlState(), e.text()};
            }
            return QPair<QString, QString>{};
        };
        const auto price = stateOf(
            foreman,
            QString("insert into accounts_dep.smena(w_id, i_id, o_id, cena, kol_vo, brak, data, smena, "
                    "color, time, vvod, ok, prize) select %1, i_id, id, 11, 5, 0, '2024-03-06', 1, 0, 4, "
                    "'2024-03-06', 'no', 0 from accounts_dep.oper where id=%2")
                .arg(worker)
                .arg(priceRow));
        QCOMPARE(price.first, kPriceNotListedState);
        QCOMPARE(price.second, "Цена записи не совпадает с ценой прейскуранта (10.0000, смена 1)");
        const auto right = stateOf(*accounts.value("reader"),
                                   QString("update accounts_dep.smena set ok='ok' where id=%1").arg(record));
        QCOMPARE(right.first, "42501");
        QVERIFY2(right.second.startsWith("Нет прав на это действие"), qPrintable(right.second));
        try {
            foreman.run("select 1e300::numeric(10,2)");
            QFAIL("no overflow");
        } catch (const DbError &e) {
            QVERIFY(isNumericOverflow(e));
        }
    }

    // The refusal names what was refused, and a transaction refused halfway writes nothing.
    void refusedHalfwayWritesNothing() {
        Database &db = *accounts.value("foreman");
        QString error;
        try {
            Transaction tx(db);
            db.run(QString("update accounts_dep.h_tabel set d7=2 where id=%1").arg(cell));
            db.run(QString("update accounts_dep.smena set kol_vo=1 where id=%1").arg(record));
            tx.commit();
        } catch (const DbError &e) {
            error = e.text();
        }
        QCOMPARE(error,
                 "Нет прав на это действие: база данных отказала (таблица smena). Изменения не сохранены.");
        QVERIFY(
            fixtures::scalar(QString("select d7 from accounts_dep.h_tabel where id=%1").arg(cell)).isNull());
    }
};

QTEST_MAIN(RoleRightsTest)
#include "test_role_rights.moc"
