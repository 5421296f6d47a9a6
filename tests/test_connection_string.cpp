// The connection string for every combination of the two command-line arguments.
#include "core/connection_string.h"

#include <QTest>

// The slots run on their own without widgets; Qt Test calls build once for each row that
// build_data adds.
class ConnectionStringTest : public QObject {
    Q_OBJECT
private slots:
    void build_data();
    void build();
    void portionedKeepsThePassword();
};

// The fixed tail after SERVER= that every expected string shares. The test compares whole strings,
// so any change to the order or values of these options in the built string must be made here too.
static const QString options =
    ";PORT=5432;UID=sys;PWD=tulwexa;SSLmode=allow;"
    "KeepaliveTime=10;KeepaliveInterval=5;pqopt={keepalives_count=3 tcp_user_timeout=20000 "
    "connect_timeout=10 target_session_attrs=read-write};"
    "ReadOnly=0;Protocol=7.4;FakeOidIndex=0;ShowOidColumn=0;RowVersioning=0;ShowSystemTables=0;Fetch=100;"
    "UnknownSizes=0;MaxVarcharSize=255;MaxLongVarcharSize=8190;"
    "Debug=0;CommLog=0;UseDeclareFetch=0;TextAsLongVarchar=1;UnknownsAsLongVarchar=0;BoolsAsChar=1;Parse=0;"
    "ExtraSysTablePrefixes=;LFConversion=1;UpdatableCursors=1;"
    "TrueIsMinus1=0;BI=0;ByteaAsLongVarBinary=1;UseServerSidePrepare=1;LowerCaseIdentifier=0;D6=-101;"
    "OptionalErrors=0;XaOpt=1";

void ConnectionStringTest::build_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");
    const QString builtIn =
        "DRIVER={PostgreSQL UNICODE};DATABASE=vorn_erp;SERVER=" + builtInServerAddress() + options;
    QTest::newRow("no arguments: built-in") << QStringList{} << builtIn;
    // Without a server the database argument is ignored.
    QTest::newRow("database only: built-in") << QStringList{"other"} << builtIn;
    // An empty server counts as no server, so the database "other" is dropped along with it.
    QTest::newRow("empty server: built-in") << QStringList{"other", ""} << builtIn;
    QTest::newRow("both") << QStringList{"shop", "10.0.0.5"}
                          << "DRIVER={PostgreSQL UNICODE};DATABASE=shop;SERVER=10.0.0.5" + options;
    // The server alone builds the string with an empty database name.
    QTest::newRow("server, empty database")
        << QStringList{"", "db.local"} << "DRIVER={PostgreSQL UNICODE};DATABASE=;SERVER=db.local" + options;
}

void ConnectionStringTest::build() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    // A single compare of the whole string, so one option out of place fails the row.
    QCOMPARE(buildConnectionString(arguments), expected);
}

// The reports' read-only string changes its own options only, never a password that holds such
// text.
void ConnectionStringTest::portionedKeepsThePassword() {
    ConnectionSettings s;
    s.server = "db";
    // The password holds text shaped like two options the portioned string rewrites, Fetch=100 and
    // UseDeclareFetch=0, so any plain text replacement would also alter it.
    s.password = "Fetch=100;pqopt={UseDeclareFetch=0}";
    s.targetSessionAttrs = "read-write";
    const QString main = connectionString(s);
    const QString portioned = readOnlyPortioned(main);
    // The password is braced, and its own closing brace is doubled: "...=0}" becomes "...=0}}",
    // followed by the closing "}".
    QVERIFY2(portioned.contains(";PWD={Fetch=100;pqopt={UseDeclareFetch=0}}};"), qPrintable(portioned));
    QVERIFY(portioned.contains(";Fetch=2000;"));
    QVERIFY(portioned.contains(";UseDeclareFetch=1;"));
    QVERIFY(portioned.contains("pqopt={options='-c default_transaction_read_only=on' keepalives_count=3"));
    QVERIFY(portioned.contains(" target_session_attrs=prefer-standby}"));
    // Nothing else changes.
    QCOMPARE(QString(portioned)
                 .replace(";Fetch=2000;", ";Fetch=100;")
                 .replace(";UseDeclareFetch=1;", ";UseDeclareFetch=0;")
                 .replace("options='-c default_transaction_read_only=on' ", "")
                 .replace("=prefer-standby}", "=read-write}")
                 .replace(";Protocol=7.4-1;", ";Protocol=7.4;"),
             main);
}

QTEST_GUILESS_MAIN(ConnectionStringTest)
#include "test_connection_string.moc"
