// Where the program connects: the built-in values, the workstation's and the user's settings
// files, the command-line arguments over them, the password file instead of a stored password,
// a refused unencrypted connection when encryption is required, and the reports' own server.
#include "core/connection_string.h"
#include "core/database.h"
#include "core/db_error.h"
#include "core/odbc_driver_logs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

class ConnectionSettingsTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    QString write(const QString &name, const QString &text) {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text.toUtf8());
        return path;
    }
    // Connects with the settings and says whether it worked.
    static QString tryConnect(const ConnectionSettings &s) {
        Database db("settings_test");
        try {
            db.connect(connectionString(s));
            QSqlQuery q = db.run("select current_database()");
            return q.next() ? q.value(0).toString() : QString("no row");
        } catch (const DbError &e) {
            return "refused: " + e.text();
        }
    }

private slots:
    void precedence_data();
    void precedence();
    void oddValuesAreQuoted();
    void valuesAsWritten_data();
    void valuesAsWritten();
    void sectionHeaders();
    void noDriverLogLeftBehind();
    void passwordReadableByOthers();
    void passwordFile();
    void encryptionRequiredRefusesPlainConnection();
    void severalServers_data();
    void severalServers();
    void reportsServerPolicyFromTheFiles();
};

void ConnectionSettingsTest::precedence_data() {
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected"); // server port database user password sslmode
    QTest::addColumn<QString>("reports");  // the same for the reports' connection
    const QString builtIn = builtInServerAddress() + " 5432 vorn_erp sys tulwexa allow";
    QTest::newRow("nothing set: as before") << ""
                                            << "" << QStringList{} << builtIn << builtIn;
    QTest::newRow("arguments alone: as before")
        << ""
        << "" << QStringList{"shop", "10.0.0.5"} << "10.0.0.5 5432 shop sys tulwexa allow"
        << "10.0.0.5 5432 shop sys tulwexa allow";
    const QString system = "[database]\nserver=db.office\nport=5433\nname=company\nsslmode=require\n";
    QTest::newRow("workstation's file")
        << system << "" << QStringList{} << "db.office 5433 company sys tulwexa require"
        << "db.office 5433 company sys tulwexa require";
    // Another user comes without the built-in password: the password file serves.
    QTest::newRow("user's file over the workstation's")
        << system << "[database]\nuser=clerk\n"
        << QStringList{} << "db.office 5433 company clerk  require"
        << "db.office 5433 company clerk  require";
    QTest::newRow("arguments over both")
        << system << "[database]\nuser=clerk\npassword=s3cret\n"
        << QStringList{"other", "10.1.1.1"} << "10.1.1.1 5433 other clerk s3cret require"
        << "10.1.1.1 5433 other clerk s3cret require";
    // Reports from a standby: only its own keys differ.
    QTest::newRow("reports' own server")
        << system + "[reports]\nserver=standby.office\nuser=reader\npassword=r\n"
        << "" << QStringList{} << "db.office 5433 company sys tulwexa require"
        << "standby.office 5433 company reader r require";
}

void ConnectionSettingsTest::precedence() {
    QFETCH(QString, system);
    QFETCH(QString, user);
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    QFETCH(QString, reports);
    // A file that does not exist is no error: the next one or the built-in values apply.
    const QStringList files{system.isEmpty() ? dir.filePath("absent.conf") : write("system.conf", system),
                            user.isEmpty() ? dir.filePath("absent2.conf") : write("user.conf", user)};
    auto text = [](const ConnectionSettings &s) {
        return QStringList{s.server, QString::number(s.port), s.database, s.user, s.password, s.sslmode}.join(
            ' ');
    };
    QCOMPARE(text(databaseSettings(arguments, files)), expected);
    QCOMPARE(text(reportsSettings(arguments, files)), reports);
    const ConnectionSettings s = databaseSettings(arguments, files);
    QVERIFY(!s.description().contains(s.password.isEmpty() ? QString("\x01") : s.password));
}

void ConnectionSettingsTest::oddValuesAreQuoted() {
    ConnectionSettings s;
    s.server = "db";
    s.password = "a;b}c";
    s.user = "";
    const QString text = connectionString(s);
    QVERIFY2(text.contains("PWD={a;b}}c};"), qPrintable(text));
    s.password.clear();
    QVERIFY(!connectionString(s).contains("PWD="));
}

void ConnectionSettingsTest::valuesAsWritten_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("password");
    // The characters people put in passwords, each taken as written to the end of the line.
    QTest::newRow("comma") << "password=Kq,9x"
                           << "Kq,9x";
    QTest::newRow("semicolon") << "password = a;b;c"
                               << "a;b;c";
    QTest::newRow("backslash") << "password=C:\\x\\y"
                               << "C:\\x\\y";
    QTest::newRow("hash and equals") << "password=#1=2#"
                                     << "#1=2#";
    QTest::newRow("quote inside") << "password=ab\"cd"
                                  << "ab\"cd";
    QTest::newRow("blank inside") << "password=two words"
                                  << "two words";
    // Double quotes keep the blanks at the ends; \" and \\ stand for a quote and a backslash.
    QTest::newRow("quoted") << "password=\"  a \\\"b\\\" \\\\ ; # \""
                            << "  a \"b\" \\ ; # ";
    QTest::newRow("empty") << "password="
                           << "";
}

void ConnectionSettingsTest::valuesAsWritten() {
    QFETCH(QString, line);
    QFETCH(QString, password);
    const QString conf =
        write("values.conf", "# the office's server\n[database]\nserver = db.office \n" + line +
                                 "\n; user=nobody\nuser=clerk\n[reports]\npassword=other\n");
    const ConnectionSettings s = databaseSettings({}, {conf});
    QCOMPARE(s.server, "db.office");
    QCOMPARE(s.user, "clerk");
    QCOMPARE(s.password, password);
    QCOMPARE(reportsSettings({}, {conf}).password, "other");
}

// A header may carry a comment; a line that only looks like one is refused with its file and line,
// and the keys after it go to no section (not into the one before it).
void ConnectionSettingsTest::sectionHeaders() {
    const QString commented =
        write("commented.conf", "[database]\nserver=primary\n[reports]   ; the standby\nserver=standby\n");
    QCOMPARE(databaseSettings({}, {commented}).server, "primary");
    QCOMPARE(reportsSettings({}, {commented}).server, "standby");
    QCOMPARE(settingsErrors({commented}), QStringList{});
    const QString broken =
        write("broken.conf", "[database]\nserver=primary\n\n[reports  standby\nserver=standby\n");
    QCOMPARE(databaseSettings({}, {broken}).server, "primary");
    QCOMPARE(settingsErrors({broken}),
             QStringList{QString("Файл настроек %1, строка 4: строка начинается с \"[\", но это не заголовок "
                                 "раздела (\"[раздел]\", после него можно только комментарий).")
                             .arg(broken)});
}

// The driver's communication log, which Debian's registration turns on for every connection, is off
// for the program's: a connection leaves no /tmp/psqlodbc_*.log behind.
void ConnectionSettingsTest::noDriverLogLeftBehind() {
    QCOMPARE(withDriverLogsOff("[ODBC]\nTrace=No\n[PostgreSQL Unicode]\nDriver=psqlodbcw.so\nDebug=1\n"
                               "CommLog=1\n"),
             QString("[ODBC]\nTrace=No\n[PostgreSQL Unicode]\nDebug=0\nCommLog=0\nDriver=psqlodbcw.so\n"));
    ConnectionSettings s;
    s.server = "127.0.0.1";
    s.database = "postgres";
    QCOMPARE(tryConnect(s), "postgres");
    const QStringList logs =
        QDir(QDir::tempPath())
            .entryList({QString("psqlodbc_*%1.log").arg(QCoreApplication::applicationPid())});
    QVERIFY2(logs.isEmpty(), qPrintable(logs.join(", ")));
}

void ConnectionSettingsTest::passwordReadableByOthers() {
    const QString conf = write("exposed.conf", "[database]\npassword=s3cret\n");
    const QString plain = write("plain.conf", "[database]\nserver=db\n");
    QFile::setPermissions(conf, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    QFile::setPermissions(plain, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    const QStringList warnings = settingsWarnings({conf, plain});
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings[0].contains(conf) && warnings[0].contains("пароль"), qPrintable(warnings[0]));
    // The owner's own file, readable by its group: still a warning; by the owner alone: none.
    QFile::setPermissions(conf, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    QCOMPARE(settingsWarnings({conf}).size(), 1);
    QFile::setPermissions(conf, QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(settingsWarnings({conf}), QStringList{});
}

void ConnectionSettingsTest::passwordFile() {
    // The settings name the test cluster and a user, no password: the PostgreSQL password file
    // supplies it, as for every PostgreSQL client.
    const QString conf =
        write("pgpass.conf", "[database]\nserver=127.0.0.1\nname=piecework_template\nuser=sys\n");
    const ConnectionSettings s = databaseSettings({}, {conf});
    QVERIFY(s.password.isEmpty());
    const QString pgpass = write("pgpass", "127.0.0.1:5432:*:sys:tulwexa\n");
    QFile::setPermissions(pgpass, QFile::ReadOwner | QFile::WriteOwner);
    qputenv("PGPASSFILE", pgpass.toUtf8());
    QCOMPARE(tryConnect(s), "piecework_template");
    // Without the entry the server refuses: the password really came from the file.
    const QString empty = write("pgpass-empty", "");
    QFile::setPermissions(empty, QFile::ReadOwner | QFile::WriteOwner);
    qputenv("PGPASSFILE", empty.toUtf8());
    QVERIFY(tryConnect(s).startsWith("refused"));
    qunsetenv("PGPASSFILE");
}

void ConnectionSettingsTest::encryptionRequiredRefusesPlainConnection() {
    // The test cluster offers no encryption: with sslmode=require the program does not fall back
    // to a plain connection; with the built-in "allow" it connects.
    ConnectionSettings s;
    s.server = "127.0.0.1";
    s.database = "piecework_template";
    QCOMPARE(tryConnect(s), "piecework_template");
    s.sslmode = "require";
    QVERIFY(tryConnect(s).startsWith("refused"));
}

void ConnectionSettingsTest::severalServers_data() {
    QTest::addColumn<QString>("conf");
    QTest::addColumn<QString>("main");    // SERVER, PORT and the chosen role of the main connection
    QTest::addColumn<QString>("reports"); // the same of the reports' connection
    // One server is checked as well: the main connection's must accept writes.
    QTest::newRow("one server") << "[database]\nserver=db1\n"
                                << "SERVER=db1;PORT=5432; read-write"
                                << "SERVER=db1;PORT=5432; prefer-standby";
    // After a failover the main connection goes to whichever of them accepts writes.
    QTest::newRow("two servers, ports of their own") << "[database]\nserver=db1, db2:5433\nport=5434\n"
                                                     << "SERVER=db1,db2;PORT=5434,5433; read-write"
                                                     << "SERVER=db1,db2;PORT=5434,5433; prefer-standby";
    // Reports prefer a standby among their own servers; they read well enough from the primary.
    QTest::newRow("reports on standbys") << "[database]\nserver=db1,db2\n[reports]\nserver=db2,db1\n"
                                         << "SERVER=db1,db2;PORT=5432,5432; read-write"
                                         << "SERVER=db2,db1;PORT=5432,5432; prefer-standby";
    QTest::newRow("an IPv6 address is not a port") << "[database]\nserver=::1\n"
                                                   << "SERVER=::1;PORT=5432; read-write"
                                                   << "SERVER=::1;PORT=5432; prefer-standby";
}

void ConnectionSettingsTest::severalServers() {
    QFETCH(QString, conf);
    QFETCH(QString, main);
    QFETCH(QString, reports);
    const QStringList files{write("several.conf", conf)};
    auto shown = [](const ConnectionSettings &s) {
        const QString text = connectionString(s);
        const QString server = text.section("SERVER=", 1).section(';', 0, 0);
        const QString port = text.section(";PORT=", 1).section(';', 0, 0);
        const QString role =
            text.contains("target_session_attrs=")
                ? text.section("target_session_attrs=", 1).section(QRegularExpression("[ }]"), 0, 0)
                : QString("-");
        return QString("SERVER=%1;PORT=%2; %3").arg(server, port, role);
    };
    QCOMPARE(shown(databaseSettings({}, files)), main);
    QCOMPARE(shown(reportsSettings({}, files)), reports);
}

void ConnectionSettingsTest::reportsServerPolicyFromTheFiles() {
    QCOMPARE(reportsServerPolicy({dir.filePath("absent.conf")}).catchUpWaitSeconds, 3);
    QVERIFY(reportsServerPolicy({dir.filePath("absent.conf")}).fallBack);
    const ReportsServerPolicy p = reportsServerPolicy(
        {write("policy.conf", "[reports]\nserver=db2\ncatch_up_wait=10\nunreachable = Refuse\n")});
    QCOMPARE(p.catchUpWaitSeconds, 10);
    QVERIFY(!p.fallBack);
    // A value that is no number keeps the default.
    QCOMPARE(reportsServerPolicy({write("odd.conf", "[reports]\ncatch_up_wait=soon\n")}).catchUpWaitSeconds,
             3);

    // On the real cluster: the first server does not answer, the second does.
    ConnectionSettings s;
    s.server = "127.0.0.1:5439," + builtInServerAddress();
    s.database = "postgres";
    s.targetSessionAttrs = "read-write";
    QCOMPARE(tryConnect(s), QString("postgres"));
}

QTEST_GUILESS_MAIN(ConnectionSettingsTest)
#include "test_connection_settings.moc"
