// Personal accounts switched on: the workstation's settings file logs in as an account that may read
// the version row and nothing that pays wages; the login window asks for a person's account and
// password, refuses what cannot log in with a clear message, and works as the person afterwards.
#include "app/accounts_window.h"
#include "app/login_window.h"
#include "app/main_window.h"
#include "core/connection_string.h"
#include "core/db_error.h"
#include "core/session.h"
#include "refbooks/groups_list.h"
#include "refbooks/workers_list.h"
#include "shift/price_list.h"
#include "shift/shift_record_editor.h"
#include "support/fixtures.h"
#include "support/test_program.h"
#include "timesheet/household_entry_editor.h"
#include "timesheet/household_work_list.h"
#include "ui/data_module.h"
#include "ui/forms.h"
#include "ui/guard.h"
#include "ui/version_check.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString kPassword = QStringLiteral("пароль-проверки");
}

class PersonalAccountsTest : public QObject {
    Q_OBJECT
    QTemporaryDir home;
    TDataModule6 *dm = nullptr;
    TForm23 *login = nullptr;
    TForm1 *main = nullptr;
    int record = 0;
    const QDate day{2024, 3, 5};
    QString database;

    // The connection as an account, and the session the login window would start on it.
    void workAs(const QString &account, Role role) {
        ConnectionSettings person = dm->startSettings;
        person.user = account;
        person.password = kPassword;
        dm->ADO_DB.connect(connectionString(person));
        main->session = startPersonalSession(dm->ADO_DB, account, role, "ws-test");
    }
    QString recordField(const QString &field) {
        return fixtures::scalar(
                   QString("select %1::text from accounts_dep.smena where id=%2").arg(field).arg(record))
            .toString();
    }

    static void sys(const QString &sql) { QCOMPARE(testing::psql("personal_accounts", sql), 0); }
    QString currentUser() { return dm->lookup("select current_user::text as u", "u").toString(); }

private slots:
    void initTestCase() {
        database = testing::createDatabase("personal_accounts");
        sys("drop role if exists pa_start, pa_foreman, pa_off, pa_none, pa_admin, pa_new, pa_expired, "
            "pa_warehouse, pa_reader");
        const QString password = "'" + kPassword + "'";
        sys("create role pa_start login password " + password + " in role piecework_start");
        sys("create role pa_foreman login password " + password + " in role piecework_foreman");
        sys("create role pa_off nologin password " + password + " in role piecework_foreman");
        sys("create role pa_none login password " + password);
        sys("create role pa_expired login password " + password +
            " valid until '2000-01-01' in role piecework_foreman");
        sys("create role pa_admin login password " + password + " in role piecework_admin");
        sys("create role pa_warehouse login password " + password + " in role piecework_warehouse");
        sys("create role pa_reader login password " + password + " in role piecework_reader");
        // The office's settings: the start account, and personal accounts on.
        QFile conf(home.filePath("piecework.conf"));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write(QString("[database]\nuser=pa_start\npassword=%1\n\n[login]\npersonal_accounts=yes\n")
                       .arg(kPassword)
                       .toUtf8());
        conf.close();
        conf.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        qputenv("PIECEWORK_SYSTEM_CONF", conf.fileName().toUtf8());
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
        QVERIFY(testing::startProgramOn(database));
        dm = forms().DataModule6;
        login = forms().Form23;
        main = forms().Form1;
        QVERIFY(dm->personalAccounts);
        QVERIFY(login->Edit2->isVisibleTo(login));
        // A record of a working day, made as the database's owner.
        const ConnectionSettings start = dm->startSettings;
        ConnectionSettings owner = start;
        owner.user = "sys";
        owner.password = "tulwexa";
        dm->ADO_DB.connect(connectionString(owner));
        const int worker = fixtures::worker("Иванов И.И.");
        const int row =
            fixtures::priceRow(fixtures::product("СТ-101"), fixtures::operationType("Резка"), 0, 10);
        record = fixtures::record({worker, row, day});
        dm->ADO_DB.connect(connectionString(start));
    }

    void cleanupTestCase() {
        testing::psql("personal_accounts", "drop role if exists pa_start, pa_foreman, pa_off, pa_none, "
                                           "pa_admin, pa_new, pa_expired, pa_warehouse, pa_reader");
    }

    // What a workstation's file holds cannot pay wages: the start account reads the version row only.
    void startAccountWritesNothing() {
        QCOMPARE(currentUser(), "pa_start");
        QString error;
        try {
            dm->ADO_DB.run("update accounts_dep.smena set kol_vo=kol_vo+1");
        } catch (const DbError &e) {
            error = e.text();
        }
        QVERIFY2(error.startsWith("Нет прав на это действие: база данных отказала ("), qPrintable(error));
    }

    // The first administrator's copy of a newer build raises the build's stamp: the start account
    // only reads it (its password is in every workstation's file), nor does a foreman's copy raise
    // it (any account could otherwise stop every running copy), and neither says anything.
    void theStampIsRaisedByThePerson() {
        testing::messages().clear();
        const int before = dm->lookup("select max(d) as d from accounts_dep.ver", "d").toInt();
        seams::setBuildStamp(20240102, 0);
        CheckVersion();
        QVERIFY2(testing::messages().shown.isEmpty(), qPrintable(testing::messages().shown.value(0).text));
        QCOMPARE(dm->lookup("select max(d) as d from accounts_dep.ver", "d").toInt(), before);
        workAs("pa_foreman", Role::Foreman);
        CheckVersion();
        QVERIFY2(testing::messages().shown.isEmpty(), qPrintable(testing::messages().shown.value(0).text));
        QCOMPARE(dm->lookup("select max(d) as d from accounts_dep.ver", "d").toInt(), before);
        workAs("pa_admin", Role::Administrator);
        CheckVersion();
        QVERIFY2(testing::messages().shown.isEmpty(), qPrintable(testing::messages().shown.value(0).text));
        QCOMPARE(dm->lookup("select max(d) as d from accounts_dep.ver", "d").toInt(), 20240102);
        seams::setBuildStamp(20240101, 3600);
        sys(QString("update accounts_dep.ver set d=%1, t=0").arg(before));
        dm->ADO_DB.connect(connectionString(dm->startSettings));
    }

    // With personal accounts on, the documented upgrade runs as the database's owner: the command
    // takes the owner's name from PGUSER and asks for the password (here on its standard input); the
    // login window's administrator without the owner's rights is told who must run it and how.
    void upgradeWithPersonalAccounts() {
        sys("delete from accounts_dep.schema_migration where version = (select max(version) from "
            "accounts_dep.schema_migration)");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("PGUSER", "sys");
        env.remove("PGPASSWORD");
        QProcess upgrade;
        upgrade.setProcessEnvironment(env);
        upgrade.start(PIECEWORK_PROGRAM, {"--upgrade-database", database, "127.0.0.1"});
        upgrade.write("tulwexa\n");
        upgrade.closeWriteChannel();
        QVERIFY(upgrade.waitForFinished(60000));
        const QString out = QString::fromUtf8(upgrade.readAllStandardOutput());
        QVERIFY2(upgrade.exitCode() == 0,
                 qPrintable(out + QString::fromUtf8(upgrade.readAllStandardError())));
        QVERIFY2(out.startsWith("Применено: "), qPrintable(out));

        sys("delete from accounts_dep.schema_migration where version = (select max(version) from "
            "accounts_dep.schema_migration)");
        dm->pendingUpgrade = QStringList{"0007"};
        ConnectionSettings admin = dm->startSettings;
        admin.user = "pa_admin";
        admin.password = kPassword;
        dm->ADO_DB.connect(connectionString(admin));
        testing::messages().clear();
        testing::messages().answers = {true};
        QVERIFY(!login->upgradedIfNeeded(Role::Administrator));
        QVERIFY2(testing::messages().shown.last().text.contains(
                     "Обновить базу данных может только её владелец (sys). Выполните в терминале рабочего "
                     "места: PGUSER=sys piecework --upgrade-database"),
                 qPrintable(testing::messages().shown.last().text));
        // Granted the owner's rights, the administrator's account upgrades, and what it makes is the
        // owner's.
        sys("grant sys to pa_admin");
        testing::messages().clear();
        testing::messages().answers = {true};
        QVERIFY(login->upgradedIfNeeded(Role::Administrator));
        QCOMPARE(currentUser(), "pa_admin");
        QCOMPARE(dm->lookup("select pg_get_userbyid(proowner)::text as o from pg_proc where proname = "
                            "'raise_build_stamp'",
                            "o")
                     .toString(),
                 "sys");
        sys("revoke sys from pa_admin");
        dm->pendingUpgrade.clear();
        dm->ADO_DB.connect(connectionString(dm->startSettings));
    }

    void refused_data() {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing typed") << ""
                                       << ""
                                       << "Введите имя пользователя и пароль.";
        QTest::newRow("a shared login text")
            << "quorbel" << kPassword << "Общие логины отключены: войдите под своей учётной записью.";
        QTest::newRow("wrong password")
            << "pa_foreman"
            << "не тот"
            << "Неверное имя пользователя или пароль, или срок действия пароля истёк.";
        QTest::newRow("no such account")
            << "pa_nobody" << kPassword
            << "Неверное имя пользователя или пароль, или срок действия пароля истёк.";
        QTest::newRow("expired password")
            << "pa_expired" << kPassword
            << "Неверное имя пользователя или пароль, или срок действия пароля истёк.";
        QTest::newRow("disabled") << "pa_off" << kPassword
                                  << "Учётная запись pa_off отключена: обратитесь к администратору.";
        QTest::newRow("of no role")
            << "pa_none" << kPassword
            << "Учётная запись pa_none не входит ни в одну из ролей программы: обратитесь к администратору.";
    }

    void refused() {
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(QString, message);
        testing::messages().clear();
        bool shown = false;
        testing::onModal([&](QDialog *) {
            shown = true;
            return int(QDialog::Rejected);
        });
        login->show();
        login->Edit1->setText(account);
        login->Edit2->setText(password);
        login->Button1->click();
        QVERIFY(!shown);
        QCOMPARE(testing::messages().shown.size(), 1);
        QCOMPARE(testing::messages().shown[0].text, message);
        QVERIFY(!testing::messages().shown[0].text.contains(kPassword));
        QVERIFY(login->isVisible());
        // The version check goes on as the start account.
        QCOMPARE(currentUser(), "pa_start");
    }

    // "Пользователи" as an administrator's account: an account added, a password refused, an account
    // disabled; the database's functions do the work.
    void theAdministratorManagesAccounts() {
        ConnectionSettings admin = dm->startSettings;
        admin.user = "pa_admin";
        admin.password = kPassword;
        dm->ADO_DB.connect(connectionString(admin));
        AccountsWindow &w = *forms().Accounts;
        AccountEditor &e = *w.editor;
        testing::messages().clear();
        // An existing login adopted: its expired password is marked in the list.
        dm->ADO_DB.run("select accounts_dep.adopt_account('pa_expired', 'piecework_foreman')");
        dm->ADO_DB.run("select accounts_dep.adopt_account('pa_admin', 'piecework_admin')");
        QString addedRole, addedState, captionAfter, mismatch, expired, loginAfterAdd, disabledState;
        QStringList refusedNames;
        QStringList ownDisable;
        bool ownRoleLocked = false;
        testing::onModal([&](QDialog *) {
            if (w.accounts.locate("account", "pa_expired"))
                expired = w.accounts.text("valid_until");
            // One's own account: refused before any question, and its role box locked.
            if (w.accounts.locate("account", "pa_admin")) {
                testing::messages().clear();
                w.Button5->click();
                for (const auto &m : testing::messages().shown)
                    ownDisable << m.kind + ": " + m.text;
                testing::onModal([&](QDialog *d) {
                    ownRoleLocked = !e.ComboRole->isEnabled();
                    return d->result();
                });
                w.Button2->click();
            }
            // Names the server would refuse or cut are told before anything is sent.
            for (const QString &name : {QString(70, QChar('a')), QString("pg_evil"), QString("Иванов")}) {
                testing::onModal([&, name](QDialog *) {
                    e.EditName->setText(name);
                    e.EditPassword->setText("длинный пароль");
                    e.EditRepeat->setText("длинный пароль");
                    testing::messages().clear();
                    e.Button1->click();
                    refusedNames << testing::messages().shown.value(0).text;
                    return int(QDialog::Rejected);
                });
                w.Button1->click();
            }
            testing::messages().clear();
            testing::onModal([&](QDialog *d) {
                e.EditName->setText("pa_new");
                e.EditFullName->setText("О'Нил Д.");
                e.ComboRole->setCurrentIndex(e.ComboRole->findText("Склад"));
                e.EditPassword->setText("длинный пароль");
                e.EditRepeat->setText("длинный пароль");
                e.Button1->click();
                return d->result();
            });
            w.Button1->click();
            // The password set here logs in (Cyrillic letters and a space).
            {
                ConnectionSettings added = dm->startSettings;
                added.user = "pa_new";
                added.password = "длинный пароль";
                Database probe("probe_new");
                try {
                    probe.connect(connectionString(added));
                    loginAfterAdd = "ok";
                } catch (const DbError &err) {
                    loginAfterAdd = err.text();
                }
            }
            if (w.accounts.locate("account", "pa_new")) {
                addedRole = w.accounts.text("role_name") + " " + w.accounts.text("full_name");
                addedState = w.accounts.text("enabled_text");
            }
            testing::onModal([&](QDialog *d) {
                e.EditPassword->setText("пароль-один");
                e.EditRepeat->setText("пароль-два");
                e.Button1->click();
                mismatch = testing::messages().shown.value(0).text;
                return d->result();
            });
            w.Button3->click();
            testing::messages().answers = {true};
            w.Button5->click();
            w.accounts.locate("account", "pa_new");
            captionAfter = w.Button5->text();
            disabledState = w.accounts.text("enabled_text");
            return int(QDialog::Rejected);
        });
        w.launch();
        QCOMPARE(expired, "01.01.2000 - истёк");
        QCOMPARE(ownDisable, QStringList{"error: Свою учётную запись отключить нельзя."});
        QVERIFY(ownRoleLocked);
        QCOMPARE(refusedNames, (QStringList{"Имя для входа длиннее 63 знаков (70): сервер его не примет.",
                                            "Имена, начинающиеся с pg_, заняты сервером.",
                                            "Имя для входа: латинские строчные буквы, цифры, точка, дефис, "
                                            "подчёркивание; начинается с буквы или подчёркивания."}));
        QCOMPARE(loginAfterAdd, "ok");
        QCOMPARE(addedRole, "Склад О'Нил Д.");
        QCOMPARE(addedState, "да");
        QCOMPARE(mismatch, "Пароли не совпадают.");
        QCOMPARE(captionAfter, "Включить");
        QCOMPARE(disabledState, "нет, отключена");
        QCOMPARE(testing::psql("personal_accounts",
                               "do $$ begin if (select rolcanlogin from pg_roles where "
                               "rolname='pa_new') then raise exception 'enabled'; end if; "
                               "end $$"),
                 0);
        dm->ADO_DB.connect(connectionString(dm->startSettings));
    }

    // The warehouse's account accepts through the day sheet, and the database names it; what its role
    // may not do is refused with the message, whatever window tried it. The reader's account reads
    // the sheet and is refused the acceptance.
    void theWarehouseAndTheReaderThroughTheSheet() {
        testing::setToday(day);
        workAs("pa_warehouse", Role::Warehouse);
        main->FormActivate();
        main->selectShift(1);
        QCOMPARE(main->currentShift().recordCount(), 1);
        testing::messages().clear();
        main->DBGrid2DblClick();
        QVERIFY2(testing::messages().shown.isEmpty(), qPrintable(testing::messages().shown.value(0).text));
        QCOMPARE(recordField("ok"), "ok");
        QCOMPARE(
            testing::psql("personal_accounts",
                          QString("do $$ begin if (select db_user || ' ' || login_role from "
                                  "accounts_dep.change_history where record_id=%1 order by id desc limit 1) "
                                  "<> 'pa_warehouse Склад' then raise exception 'not named'; end if; end $$")
                              .arg(record)),
            0);
        // A change of the pieces through the editor, as if its button were not off for the role.
        testing::onModal([&](QDialog *d) {
            forms().Form11->Edit3->setText("99");
            forms().Form11->Button1->click();
            return d->result();
        });
        main->Button2Click();
        QCOMPARE(testing::messages().shown.value(0).text,
                 "Нет прав на это действие: база данных отказала (таблица smena). Изменения не сохранены.");
        QCOMPARE(recordField("kol_vo"), "10");

        workAs("pa_reader", Role::ReportReader);
        main->FormActivate();
        QCOMPARE(main->currentShift().recordCount(), 1);
        testing::messages().clear();
        // As the grid's double-click runs it: through the error guard.
        runGuarded([this] { main->DBGrid2DblClick(); });
        QVERIFY(testing::messages().shown.value(0).text.startsWith("Нет прав на это действие"));
        QCOMPARE(recordField("ok"), "ok");

        // Disabled while its report session stays open (on a standby, nobody can end it): the next
        // report is refused by that session itself.
        const QString reportsAt = dm->reportsConnectionString;
        dm->reportsConnectionString = dm->ADO_DB.connectionString(); // as the login window sets it
        dm->reportsSource();
        sys("alter role pa_reader nologin");
        QString refused;
        try {
            dm->reportsSource();
        } catch (const DbError &e) {
            refused = e.text();
        }
        sys("alter role pa_reader login");
        dm->reportsConnectionString = reportsAt;
        QCOMPARE(refused, "Учётная запись отключена администратором: отчет не построен.");
        dm->ADO_DB.connect(connectionString(dm->startSettings));
    }

    // Last: the accepted login ends the program when its main window closes.
    // The program's own writes as a foreman's and a reader's account pass the database's checks and
    // store what they stored before: a record of a day-off third shift through the editor, a night
    // household entry on a day off, and the average piece rate.
    void theProgramsOwnWritesPass() {
        const QDate monday(2024, 3, 11);
        ConnectionSettings owner = dm->startSettings;
        owner.user = "sys";
        owner.password = "tulwexa";
        dm->ADO_DB.connect(connectionString(owner));
        const int worker = fixtures::worker("Сидоров С.С.");
        const qint64 shelves = fixtures::group("Стеллажи");
        const int row =
            fixtures::priceRow(fixtures::product("СТ-202", shelves), fixtures::operationType("Гибка"), 0, 20);
        fixtures::record(
            {.worker = worker, .priceRow = row, .date = monday.addDays(-1), .hours = 4, .price = 20});
        fixtures::priceRow(7777, 7777, 0, 150);
        const int average =
            fixtures::entry({.worker = worker, .group = shelves, .type = 7778, .date = monday.addDays(1)});

        workAs("pa_foreman", Role::Foreman);
        testing::setToday(monday);
        main->FormActivate();
        main->DateT->setDate(monday);
        main->DateTCloseUp();
        main->CBox1->setChecked(true);
        main->selectShift(3);
        testing::messages().clear();
        testing::onModal([&](QDialog *d) {
            testing::pickWorkerAndOperation(worker, row);
            forms().Form11->Edit3->setText("7");
            forms().Form11->Edit6->setText("5");
            forms().Form11->Button1->click();
            return d->result();
        });
        main->Button1->click();
        QVERIFY2(testing::messages().shown.isEmpty(), qPrintable(testing::messages().shown.value(0).text));
        QCOMPARE(fixtures::scalar(QString("select cena || '/' || kol_vo || '/' || ok || '/' || prize from "
                                          "accounts_dep.smena where w_id=%1 and data='2024-03-11'")
                                      .arg(worker))
                     .toString(),
                 "48/7/no/0");
        QCOMPARE(fixtures::dayCell(worker, 3, monday).toInt(), 5);

        workAs("pa_reader", Role::ReportReader);
        TForm25 &household = *forms().Form25;
        household.setListDate(monday);
        household.FormActivate();
        household.CBox1->setChecked(true);
        testing::addHouseholdEntry(worker, shelves, 7777, "3", true);
        QVERIFY2(testing::messages().shown.isEmpty(), qPrintable(testing::messages().shown.value(0).text));
        QCOMPARE(
            fixtures::scalar(QString("select price || '/' || cnt from accounts_dep.fatigue where id_p=%1 "
                                     "and id_o=7777")
                                 .arg(worker))
                .toString(),
            "360/3");
        QCOMPARE(
            fixtures::scalar(QString("select d11 from accounts_dep.h_tabel where w_id=%1 and i_type=7777 "
                                     "and i_night=1")
                                 .arg(worker))
                .toInt(),
            3);
        // The month's piece money in the group per hour: (10 x 20 + 7 x 48) / (4 + 5) h.
        household.Button1->click();
        QCOMPARE(testing::messages().shown.size(), 1);
        QCOMPARE(fixtures::scalar(QString("select price from accounts_dep.fatigue where id=%1").arg(average))
                     .toDouble(),
                 59.56);
        dm->ADO_DB.connect(connectionString(dm->startSettings));
    }

    void theProgramWorksAsThePerson() {
        testing::messages().clear();
        QString user, roleInHistory, personInHistory;
        bool mayAdd = false, mayChange = true;
        testing::onModal([&](QDialog *d) {
            if (d != main)
                return int(QDialog::Rejected);
            user = currentUser();
            mayAdd = main->Button1->isEnabled();
            mayChange = main->Button2->isEnabled();
            // A record the person saves: the history names the account and its role.
            dm->ADO_DB.run(
                "insert into accounts_dep.smena(w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, "
                "time, vvod, ok, prize, id_doc, id_doc_item, f_gds_qty_use, id_gds_use, id_cons_use) "
                "values (1, 1, 1, 10, 5, 0, '2024-03-06', 1, 0, 4, '2024-03-06', 'no', 0, 0, 0, 0, 0, 0)");
            return int(QDialog::Rejected);
        });
        login->show();
        login->Edit1->setText("  pa_foreman ");
        login->Edit2->setText(kPassword);
        login->Button1->click();
        QVERIFY2(testing::messages().shown.isEmpty(), qPrintable(testing::messages().shown.value(0).text));
        QCOMPARE(user, "pa_foreman");
        QVERIFY(mayAdd && !mayChange);
        QCOMPARE(main->session.login, "pa_foreman");
        QVERIFY(main->session.personalAccount);
        QCOMPARE(main->session.role, Role::Foreman);
        QVERIFY(login->Edit2->text().isEmpty());
        QCOMPARE(
            testing::psql("personal_accounts",
                          "do $$ begin if not exists (select 1 from accounts_dep.change_history where "
                          "db_user='pa_foreman' and login_role='Мастер') then raise exception 'not named'; "
                          "end if; end $$"),
            0);
    }
};

QTEST_MAIN(PersonalAccountsTest)
#include "test_personal_accounts.moc"
