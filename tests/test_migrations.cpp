// The program's additions to the shared database as numbered migrations: a database with only the
// company's base schema and its data is brought up to date, once; a failing migration leaves the
// database as it was; a database lacking one is found at start, and an administrator applies it.
#include "app/login_window.h"
#include "app/main_window.h"
#include "core/database.h"
#include "core/db_error.h"
#include "core/migrations.h"
#include "support/test_program.h"
#include "ui/data_module.h"
#include "ui/forms.h"

#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSqlQuery>
#include <QTest>

class MigrationsTest : public QObject {
    Q_OBJECT
    // A database of the company's base schema alone, with a worker's record in it.
    static QString baseDatabase(const QString &name) {
        const QString db = "piecework_" + name;
        const QString psql =
            "PGPASSWORD=tulwexa PGOPTIONS='-c client_min_messages=warning' psql -q -h 127.0.0.1 "
            "-p 5432 -U sys -v ON_ERROR_STOP=1 ";
        const int rc = testing::shell(
            QString(
                "%1 -d postgres -c 'drop database if exists %2 with (force)' -c 'create database %2' && "
                "%1 -d %2 -f %3/db/schema.sql && %1 -d %2 -c \"insert into accounts_dep.smena(data, smena, "
                "w_id, kol_vo, time, ok) values ('05.03.2024', 1, 1000, 10, 8, 'no')\"")
                .arg(psql, db, testing::sourceDir()));
        return rc == 0 ? db : QString();
    }
    static QString value(Database &db, const QString &sql) {
        QSqlQuery q = db.run(sql);
        return q.next() ? q.value(0).toString() : QString();
    }
    // The program's schema as pg_dump writes it, grants included.
    static QStringList schemaOf(const QString &name) {
        QProcess dump;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PGPASSWORD", "tulwexa");
        dump.setProcessEnvironment(env);
        dump.start("pg_dump", {"-h", "127.0.0.1", "-p", "5432", "-U", "sys", "--schema-only", "-n",
                               "accounts_dep", name});
        if (!dump.waitForFinished(120000) || dump.exitCode() != 0)
            return {"pg_dump failed: " + QString::fromLocal8Bit(dump.readAllStandardError())};
        QStringList lines = QString::fromUtf8(dump.readAllStandardOutput()).split('\n');
        // pg_dump's guard lines carry a random key of each run.
        lines.removeIf(
            [](const QString &l) { return l.startsWith("\\restrict") || l.startsWith("\\unrestrict"); });
        return lines;
    }
    // A database made at an earlier point of the history (these migrations applied), then upgraded
    // by this build; its schema.
    static QStringList upgradedFrom(const QString &name, const QVector<Migration> &earlier) {
        const QString made = baseDatabase(name);
        if (made.isEmpty())
            return {"no database"};
        QStringList notes;
        {
            Database db("upgraded_" + name);
            connect(db, made);
            if (!earlier.isEmpty())
                upgradeDatabase(db, "earlier", earlier);
            upgradeDatabase(db, "this");
            notes = upgradeNotes(db);
        }
        QStringList schema = schemaOf(made);
        testing::shell(
            QString("PGPASSWORD=tulwexa psql -q -h 127.0.0.1 -U sys -d postgres -c 'drop database %1 "
                    "with (force)'")
                .arg(made));
        return notes + schema;
    }
    static void connect(Database &db, const QString &name) {
        db.connect(
            QString("DRIVER={PostgreSQL UNICODE};DATABASE=%1;SERVER=127.0.0.1;PORT=5432;UID=sys;PWD=tulwexa;")
                .arg(name));
    }

private slots:
    void statementsOfAScript_data();
    void statementsOfAScript();
    void upgradeOnceFromTheBaseSchema();
    void failingMigrationLeavesTheDatabase();
    void missingMigrationFoundAtStart();
    void personCodesThatAreNotNumbers_data();
    void personCodesThatAreNotNumbers();
    void checksumsRecordedAndDifferencesSaid();
    void upgradeFromEveryEarlierMigration();
};

void MigrationsTest::statementsOfAScript_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("statements");
    QTest::newRow("two statements, a comment")
        << "create table a(x int); -- a; comment\ninsert into a values (1);"
        << QStringList{"create table a(x int)", "insert into a values (1)"};
    QTest::newRow("semicolon in a string")
        << "select 'a;b'''; select 2" << QStringList{"select 'a;b'''", "select 2"};
    QTest::newRow("function body in dollar quotes")
        << "create function f() returns int language sql as $$ select 1; $$; select $tag$;$tag$;"
        << QStringList{"create function f() returns int language sql as $$ select 1; $$",
                       "select $tag$;$tag$"};
}

void MigrationsTest::statementsOfAScript() {
    QFETCH(QString, script);
    QFETCH(QStringList, statements);
    QCOMPARE(splitStatements(script), statements);
}

void MigrationsTest::upgradeOnceFromTheBaseSchema() {
    const QString name = baseDatabase("migrations_base");
    QVERIFY(!name.isEmpty());
    Database db("migrations_base");
    connect(db, name);
    QCOMPARE(migrationNames(missingMigrations(db)), migrationNames(programMigrations()));
    QVERIFY(programMigrations().size() >= 2);
    // In the upgrade's order: a repair of an earlier migration's first form runs before the one
    // that relies on it.
    QCOMPARE(upgradeDatabase(db, "20240101.3600"), migrationNames(upgradeOrder(programMigrations())));
    // Recorded with the build that applied them; the guards are in place; the data is kept.
    QCOMPARE(
        value(db, "select count(*) from accounts_dep.schema_migration where build='20240101.3600'").toInt(),
        int(programMigrations().size()));
    QVERIFY(!value(db, "select to_regclass('accounts_dep.closed_month')").isEmpty());
    QVERIFY(!value(db, "select to_regclass('cmn_contractor.person_code_as_id')").isEmpty());
    QCOMPARE(value(db, "select count(*) from accounts_dep.smena").toInt(), 1);
    // A second run has nothing to do.
    QVERIFY(missingMigrations(db).isEmpty());
    QCOMPARE(upgradeDatabase(db, "20240101.3601"), QStringList{});
    QCOMPARE(value(db, "select count(*) from accounts_dep.schema_migration").toInt(),
             int(programMigrations().size()));
}

void MigrationsTest::failingMigrationLeavesTheDatabase() {
    const QString name = baseDatabase("migrations_failing");
    QVERIFY(!name.isEmpty());
    Database db("migrations_failing");
    connect(db, name);
    QVector<Migration> list{programMigrations().value(0)};
    list.append(
        {9001, "9001_broken",
         "create table accounts_dep.half_done(x int);\ninsert into accounts_dep.half_done values (1);\n"
         "select no_such_function();"});
    bool failed = false;
    try {
        upgradeDatabase(db, "test", list);
    } catch (const DbError &) {
        failed = true;
    }
    QVERIFY(failed);
    // The migration before it stays; nothing of the broken one is left.
    QCOMPARE(value(db, "select string_agg(name, ',') from accounts_dep.schema_migration"),
             programMigrations().value(0).name);
    QVERIFY(value(db, "select to_regclass('accounts_dep.half_done')").isEmpty());
    QCOMPARE(migrationNames(missingMigrations(db, list)), QStringList{"9001_broken"});
}

void MigrationsTest::personCodesThatAreNotNumbers_data() {
    QTest::addColumn<bool>("upgradedBefore");
    // The company's persons table already holds codes of other programs that are not numbers.
    QTest::newRow("such codes before the upgrade") << false;
    // An office upgraded by an older build has the cast index that refused them; it goes.
    QTest::newRow("older build's cast index in place") << true;
}

// The persons' table is the company's: the program's upgrade must pass on codes that are not
// numbers, and other programs must go on storing them afterwards.
void MigrationsTest::personCodesThatAreNotNumbers() {
    QFETCH(bool, upgradedBefore);
    const QString name = baseDatabase("migrations_codes");
    QVERIFY(!name.isEmpty());
    Database db("migrations_codes");
    connect(db, name);
    const QString otherProgramsPersons = "insert into cmn_contractor.person(s_caption, s_code) values "
                                         "('Поставщик', ''), ('Подрядчик', 'A-17'), ('Гость', null)";
    if (upgradedBefore)
        db.run("create index person_code_as_id on cmn_contractor.person ((s_code::t_id))");
    else
        db.run(otherProgramsPersons);
    db.run("insert into cmn_contractor.person(id, s_caption, s_code) values (2000, 'Иванов', '1000')");
    QCOMPARE(upgradeDatabase(db, "test"), migrationNames(upgradeOrder(programMigrations())));
    if (upgradedBefore)
        db.run(otherProgramsPersons);
    db.run("insert into cmn_contractor.person(s_caption, s_code) values ('Ещё один', 'Б/Н')");
    // The worker's record still finds its person by the code; the other codes find nobody.
    QCOMPARE(value(db, "select string_agg(p.s_caption, ',') from accounts_dep.smena s join "
                       "cmn_contractor.person p on accounts_dep.code_as_id(p.s_code)=s.w_id"),
             "Иванов");
    QCOMPARE(value(db, "select indexdef from pg_indexes where indexname='person_code_as_id'"),
             "CREATE INDEX person_code_as_id ON cmn_contractor.person USING btree "
             "(accounts_dep.code_as_id((s_code)::text))");
}

void MigrationsTest::missingMigrationFoundAtStart() {
    // A database upgraded by an older build: its newest migration is missing.
    const QString name = baseDatabase("migrations_start");
    QVERIFY(!name.isEmpty());
    {
        Database db("migrations_older");
        connect(db, name);
        upgradeDatabase(db, "older", programMigrations().mid(0, programMigrations().size() - 1));
    }
    const QString last = programMigrations().last().name;
    QVERIFY(testing::startProgramOn(name));
    QCOMPARE(testing::messages().shown.size(), 1);
    QVERIFY2(testing::messages().shown[0].text.startsWith("База данных требует обновления") &&
                 testing::messages().shown[0].text.contains(last) &&
                 testing::messages().shown[0].text.contains("--upgrade-database"),
             qPrintable(testing::messages().shown[0].text));
    TForm23 &login = *forms().Form23;
    // A foreman cannot go on; an administrator is asked, and "Да" upgrades and goes on.
    testing::messages().clear();
    login.Edit1->setText("quorbel");
    login.Button1Click();
    QCOMPARE(testing::messages().shown.size(), 1);
    QVERIFY(testing::messages().shown[0].text.startsWith("База данных требует обновления"));
    QVERIFY(!missingMigrations(forms().DataModule6->ADO_DB).isEmpty());
    testing::messages().clear();
    testing::messages().answers = {true};
    bool mainShown = false;
    testing::onModal([&](QDialog *d) {
        mainShown = d == forms().Form1;
        return int(QDialog::Rejected);
    });
    login.Edit1->setText("7093");
    login.Button1Click();
    QCOMPARE(testing::messages().shown.value(0).kind, "question");
    QVERIFY(mainShown);
    QVERIFY(missingMigrations(forms().DataModule6->ADO_DB).isEmpty());
}

// Each applied migration is recorded with its checksum; an applied migration whose text is not
// the build's is said at the upgrade, except an earlier form that a later migration repairs.
void MigrationsTest::checksumsRecordedAndDifferencesSaid() {
    const QString name = baseDatabase("checksums");
    QVERIFY(!name.isEmpty());
    Database db("checksums");
    connect(db, name);
    upgradeDatabase(db, "this");
    for (const Migration &m : programMigrations())
        QCOMPARE(value(db, QString("select checksum from accounts_dep.schema_migration where version=%1")
                               .arg(m.version)),
                 migrationChecksum(m));
    QVERIFY(changedMigrations(db).isEmpty());
    // The wage rules' form marked safe in parallel, which 0012 brings to today's.
    db.run("update accounts_dep.schema_migration set "
           "checksum='72c715d7b37d23d98cf780c768fc40b619a23f35a2c66106e96cee448fb4920d' where version=10");
    QVERIFY(changedMigrations(db).isEmpty());
    db.run("update accounts_dep.schema_migration set checksum='0' where version=3");
    const QStringList said = changedMigrations(db);
    QCOMPARE(said.size(), 1);
    QVERIFY2(
        said[0].startsWith("Миграция 0003_person_code_without_constraint применена к базе не в том виде"),
        qPrintable(said[0]));
    QVERIFY(upgradeNotes(db).contains(said[0]));
}

// A database made at each earlier migration of the history, the money-rights migration's first
// form among them, upgraded by this build, has the schema a new database gets.
void MigrationsTest::upgradeFromEveryEarlierMigration() {
    const QVector<Migration> all = programMigrations();
    const QStringList fresh = upgradedFrom("mig_fresh", {});
    QVERIFY2(fresh.size() > 100, qPrintable(fresh.join('\n').left(500)));
    for (int k = 1; k < all.size(); ++k) {
        QVector<Migration> earlier;
        for (const Migration &m : all)
            if (m.version <= all[k - 1].version && m.version < 9)
                earlier << m;
        QCOMPARE(upgradedFrom(QString("mig_at_%1").arg(k), earlier), fresh);
    }
    QFile firstForm(testing::sourceDir() + "/tests/support/money_rights_first_form.sql");
    QVERIFY(firstForm.open(QIODevice::ReadOnly));
    QVector<Migration> atFirstForm;
    for (const Migration &m : all)
        if (m.version < 7)
            atFirstForm << m;
    atFirstForm << Migration{7, "0007_money_rights", QString::fromUtf8(firstForm.readAll())};
    QCOMPARE(upgradedFrom("mig_first_form", atFirstForm), fresh);
}

QTEST_MAIN(MigrationsTest)
#include "test_migrations.moc"
