#pragma once
// Where the program connects: the built-in values, then the settings files (the workstation's
// /etc/piecework/piecework.conf, then the user's ~/.config/piecework/piecework.conf, sections
// [database] and [reports]), then the two command-line arguments (database name, server
// address); and the ODBC connection string made of them.
#include <QString>
#include <QStringList>

QString builtInServerAddress();

struct ConnectionSettings {
    // One server, or several ("db1,db2", each may say its port: "db2:5433"): the connection goes
    // to the first that answers as targetSessionAttrs asks (after a failover, the new primary).
    QString server;
    int port = 5432;
    QString database = QStringLiteral("vorn_erp");
    QString user = QStringLiteral("sys");
    // Empty: none is sent, and the PostgreSQL password file (~/.pgpass, PGPASSFILE) serves.
    QString password = QStringLiteral("tulwexa");
    QString sslmode = QStringLiteral("allow");
    QString sslrootcert; // for verify-ca / verify-full
    // Which of several servers serves: "read-write" (the main connection: the primary),
    // "prefer-standby" (the reports': a standby, else the primary); empty: the server as named.
    QString targetSessionAttrs;

    // What a message may show of it: never the password.
    QString description() const;
};

// The settings files in the order they apply (a later one overrides an earlier one).
QStringList defaultSettingsFiles();

// The main connection's settings: built-in values, the files' [database] section, and the
// command-line arguments when the server argument is given (the database argument then too,
// even when empty).
ConnectionSettings databaseSettings(const QStringList &positional, const QStringList &files);
// The reports' connection: the main one's, with the files' [reports] section over it (a reports
// server, such as a read-only standby).
ConnectionSettings reportsSettings(const QStringList &positional, const QStringList &files);

// Whether the office gives each person an account of their own: "personal_accounts" of the files'
// [login] section ("yes", "true", "on" or "1"; off when missing). The login window then asks for
// the person's name and password, and the shared login texts are refused.
bool personalAccountsOn(const QStringList &files);

// What the program says at start about the files: a password other users can read.
QStringList settingsWarnings(const QStringList &files);
// Lines of the files the program refuses to guess at (a broken section header), each with its file
// and line: the program does not start on them.
QStringList settingsErrors(const QStringList &files);

QString connectionString(const ConnectionSettings &settings);
// The same connection for long reads that must never write: the server refuses any write in its
// sessions (default_transaction_read_only), and results come a portion at a time (a cursor). Of
// several servers it takes a standby, else the primary (never the writes' check).
QString readOnlyPortioned(const QString &connectionString);
// The same connection with the driver's rollback of a whole transaction on an error, instead of a
// savepoint around every statement: a snapshot can be exported or imported only outside one. The
// reports' connections, which only read, use it.
QString withTransactionRollback(const QString &connectionString);
// For a connection that writes (to one server or several): the connection string of each server
// alone, in the list's order, with its "host:port"; empty for a connection that only reads.
QList<QPair<QString, QString>> writableServerConnectionStrings(const QString &connectionString);
// The database a connection string names.
QString connectionDatabase(const QString &connectionString);

// How the reports' server is used ([reports] catch_up_wait, unreachable): a report on a standby
// waits at most catchUpWaitSeconds (at most 30) for it to replay what the primary had written at
// the click, and says how old its data is when it has not; a server that does not answer makes the
// reports fall back to the main server (with a message) or, with "unreachable=refuse", refuse.
struct ReportsServerPolicy {
    int catchUpWaitSeconds = 3;
    bool fallBack = true;
    // [reports] shift_hours: the hours of the shift a norm (pieces per shift) is given for, 1 to 24.
    int shiftHours = 8;
};
ReportsServerPolicy reportsServerPolicy(const QStringList &files);

// positional: the command-line arguments after the program name; no settings files.
QString buildConnectionString(const QStringList &positional);
