#include "core/connection_string.h"

#include "core/settings_file.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifndef PIECEWORK_DB_SERVER
#define PIECEWORK_DB_SERVER "127.0.0.1"
#endif

QString builtInServerAddress() {
    return QStringLiteral(PIECEWORK_DB_SERVER);
}

QString ConnectionSettings::description() const {
    return QStringLiteral("сервер %1, порт %2, база данных %3, пользователь %4")
        .arg(server)
        .arg(port)
        .arg(database, user);
}

QStringList defaultSettingsFiles() {
    // PIECEWORK_SYSTEM_CONF lets a test or a second installation point elsewhere.
    const QString system = qEnvironmentVariable("PIECEWORK_SYSTEM_CONF", "/etc/piecework/piecework.conf");
    const QString user =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/piecework/piecework.conf";
    return {system, user};
}

namespace {
// Reads one section of the files over the values given; only keys present change anything.
void readSection(ConnectionSettings &s, const QStringList &files, const QString &section) {
    for (const QString &file : files) {
        if (!QFileInfo(file).isReadable())
            continue;
        const SettingsSection ini = readSettingsSection(file, section);
        if (ini.contains("server"))
            s.server = ini.value("server");
        if (ini.contains("port"))
            s.port = ini.value("port").toInt();
        if (ini.contains("name"))
            s.database = ini.value("name");
        if (ini.contains("user")) {
            s.user = ini.value("user");
            // Another user does not inherit the built-in user's password.
            if (!ini.contains("password"))
                s.password.clear();
        }
        if (ini.contains("password"))
            s.password = ini.value("password");
        if (ini.contains("sslmode"))
            s.sslmode = ini.value("sslmode");
        if (ini.contains("sslrootcert"))
            s.sslrootcert = ini.value("sslrootcert");
    }
}

void applyArguments(ConnectionSettings &s, const QStringList &positional) {
    if (positional.value(1).isEmpty())
        return;
    s.database = positional.value(0);
    s.server = positional.value(1);
}

// An ODBC attribute value: braced when it holds characters of the string's own syntax.
QString odbcValue(const QString &value) {
    if (!value.contains(';') && !value.contains('{') && !value.contains('}') && !value.contains('=') &&
        value.trimmed() == value)
        return value;
    return '{' + QString(value).replace('}', "}}") + '}';
}
} // namespace

ConnectionSettings databaseSettings(const QStringList &positional, const QStringList &files) {
    ConnectionSettings s;
    s.server = builtInServerAddress();
    readSection(s, files, "database");
    applyArguments(s, positional);
    s.targetSessionAttrs = QStringLiteral("read-write");
    return s;
}

ConnectionSettings reportsSettings(const QStringList &positional, const QStringList &files) {
    ConnectionSettings s = databaseSettings(positional, files);
    readSection(s, files, "reports");
    // Reads need no primary: a standby among the servers serves first, else the primary. Never the
    // writes' check, which refuses every session made read-only, as the reports' sessions are.
    s.targetSessionAttrs = QStringLiteral("prefer-standby");
    return s;
}

ReportsServerPolicy reportsServerPolicy(const QStringList &files) {
    ReportsServerPolicy p;
    for (const QString &file : files) {
        if (!QFileInfo(file).isReadable())
            continue;
        const SettingsSection ini = readSettingsSection(file, "reports");
        bool ok = false;
        const int wait = ini.value("catch_up_wait").trimmed().toInt(&ok);
        if (ok && wait >= 0)
            p.catchUpWaitSeconds = qMin(wait, 30);
        const int hours = ini.value("shift_hours").trimmed().toInt(&ok);
        if (ok && hours >= 1 && hours <= 24)
            p.shiftHours = hours;
        if (ini.contains("unreachable"))
            p.fallBack = ini.value("unreachable").trimmed().toLower() != "refuse";
    }
    return p;
}

namespace {
// "db1, db2:5433" and the port of those that name none: libpq's host and port lists.
QPair<QString, QString> hostsAndPorts(const QString &server, int port) {
    QStringList hosts, ports;
    for (const QString &entry : server.split(',', Qt::SkipEmptyParts)) {
        const QString e = entry.trimmed();
        const qsizetype colon = e.count(':') == 1 ? e.indexOf(':') : -1;
        bool ok = false;
        const int own = colon > 0 ? e.mid(colon + 1).toInt(&ok) : 0;
        hosts << (ok ? e.left(colon) : e);
        ports << QString::number(ok ? own : port);
    }
    if (hosts.isEmpty())
        return {server, QString::number(port)};
    return {hosts.join(','), ports.join(',')};
}
} // namespace

bool personalAccountsOn(const QStringList &files) {
    bool on = false;
    for (const QString &file : files) {
        const SettingsSection ini = readSettingsSection(file, "login");
        if (ini.contains("personal_accounts")) {
            const QString v = ini.value("personal_accounts").trimmed().toLower();
            on = v == "yes" || v == "true" || v == "on" || v == "1";
        }
    }
    return on;
}

QStringList settingsErrors(const QStringList &files) {
    QStringList errors;
    for (const QString &file : files)
        errors << settingsFileErrors(file);
    return errors;
}

QStringList settingsWarnings(const QStringList &files) {
    QStringList warnings;
    for (const QString &file : files) {
        const QString w = passwordExposureWarning(file);
        if (!w.isEmpty())
            warnings << w;
    }
    return warnings;
}

QString connectionString(const ConnectionSettings &s) {
    const auto [hosts, ports] = hostsAndPorts(s.server, s.port);
    QString text = QStringLiteral("DRIVER={PostgreSQL UNICODE};DATABASE=") + odbcValue(s.database) +
                   QStringLiteral(";SERVER=") + odbcValue(hosts) + QStringLiteral(";PORT=") + ports +
                   QStringLiteral(";UID=") + odbcValue(s.user) + ';';
    if (!s.password.isEmpty())
        text += QStringLiteral("PWD=") + odbcValue(s.password) + ';';
    text += QStringLiteral("SSLmode=") + odbcValue(s.sslmode) + ';';
    // A link that drops without a word (a pulled cable, a sleeping switch) must end a wait in
    // seconds, not in the quarter of an hour TCP takes by itself: keepalives on an idle link,
    // a bound on unanswered data, and a bound on connecting.
    text += QStringLiteral("KeepaliveTime=10;KeepaliveInterval=5;pqopt={keepalives_count=3 "
                           "tcp_user_timeout=20000 connect_timeout=10");
    // Of several servers, the one that serves the connection's purpose (libpq tries them in turn);
    // for one server, what it must be (the program also fences the writes' servers by it).
    if (!s.targetSessionAttrs.isEmpty())
        text += QStringLiteral(" target_session_attrs=") + s.targetSessionAttrs;
    if (!s.sslrootcert.isEmpty())
        text += QStringLiteral(" sslrootcert='") +
                QDir::toNativeSeparators(s.sslrootcert).replace('\\', "\\\\").replace('\'', "\\'") + '\'';
    text += QStringLiteral("};");
    return text +
           QStringLiteral(
               "ReadOnly=0;Protocol=7.4;FakeOidIndex=0;ShowOidColumn=0;RowVersioning=0;"
               "ShowSystemTables=0;Fetch=100;UnknownSizes=0;MaxVarcharSize=255;MaxLongVarcharSize=8190;") +
           QStringLiteral("Debug=0;CommLog=0;UseDeclareFetch=0;TextAsLongVarchar=1;UnknownsAsLongVarchar=0;"
                          "BoolsAsChar=1;Parse=0;ExtraSysTablePrefixes=;LFConversion=1;UpdatableCursors=1;") +
           QStringLiteral(
               "TrueIsMinus1=0;BI=0;ByteaAsLongVarBinary=1;UseServerSidePrepare=1;LowerCaseIdentifier=0;"
               "D6=-101;OptionalErrors=0;XaOpt=1");
}

namespace {
// The key=value parts of an ODBC connection string, each value as written (a braced one with its
// braces, "}}" inside it standing for "}").
QList<QPair<QString, QString>> odbcParts(const QString &text) {
    QList<QPair<QString, QString>> parts;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const qsizetype eq = text.indexOf('=', i);
        if (eq < 0)
            break;
        const QString key = text.mid(i, eq - i);
        qsizetype j = eq + 1;
        if (j < n && text.at(j) == '{') {
            for (++j; j < n; ++j) {
                if (text.at(j) != '}')
                    continue;
                if (j + 1 < n && text.at(j + 1) == '}') {
                    ++j;
                    continue;
                }
                ++j;
                break;
            }
        } else {
            while (j < n && text.at(j) != ';')
                ++j;
        }
        parts.append({key, text.mid(eq + 1, j - eq - 1)});
        i = j < n && text.at(j) == ';' ? j + 1 : j;
    }
    return parts;
}
} // namespace

QList<QPair<QString, QString>> writableServerConnectionStrings(const QString &connectionString) {
    const QList<QPair<QString, QString>> parts = odbcParts(connectionString);
    QString servers, ports;
    bool forWrites = false;
    for (const auto &[key, value] : parts) {
        if (key.compare(QLatin1String("SERVER"), Qt::CaseInsensitive) == 0)
            servers = value;
        else if (key.compare(QLatin1String("PORT"), Qt::CaseInsensitive) == 0)
            ports = value;
        else if (key.compare(QLatin1String("pqopt"), Qt::CaseInsensitive) == 0)
            forWrites = value.contains(QLatin1String("target_session_attrs=read-write"));
    }
    if (!forWrites)
        return {};
    // A braced server list is a single odd name, not a list.
    const QStringList hostList = servers.startsWith('{') ? QStringList{servers} : servers.split(','),
                      portList = ports.split(',');
    QList<QPair<QString, QString>> out;
    for (qsizetype i = 0; i < hostList.size(); ++i) {
        const QString port = portList.value(i, portList.value(0));
        QStringList text;
        for (const auto &[key, value] : parts) {
            if (key.compare(QLatin1String("SERVER"), Qt::CaseInsensitive) == 0)
                text << key + '=' + hostList[i];
            else if (key.compare(QLatin1String("PORT"), Qt::CaseInsensitive) == 0)
                text << key + '=' + port;
            else
                text << key + '=' + value;
        }
        out.append({text.join(';'), hostList[i] + ':' + port});
    }
    return out;
}

QString connectionDatabase(const QString &connectionString) {
    for (const auto &[key, value] : odbcParts(connectionString))
        if (key.compare(QLatin1String("DATABASE"), Qt::CaseInsensitive) == 0)
            return value.startsWith('{') && value.endsWith('}')
                       ? value.mid(1, value.size() - 2).replace("}}", "}")
                       : value;
    return {};
}

QString withTransactionRollback(const QString &connectionString) {
    QStringList out;
    for (auto [key, value] : odbcParts(connectionString)) {
        if (key.compare(QLatin1String("Protocol"), Qt::CaseInsensitive) == 0)
            value = QStringLiteral("7.4-1");
        out << key + '=' + value;
    }
    return out.join(';');
}

QString readOnlyPortioned(const QString &connectionString) {
    // Changed part by part, so that a value (a password) that holds such text stays as it is.
    QStringList out;
    for (auto [key, value] : odbcParts(withTransactionRollback(connectionString))) {
        if (key.compare(QLatin1String("pqopt"), Qt::CaseInsensitive) == 0 && value.startsWith('{')) {
            value.insert(1, QLatin1String("options='-c default_transaction_read_only=on' "));
            // The writes' check of several servers would refuse a read-only session on each.
            value.replace(QLatin1String("target_session_attrs=read-write"),
                          QLatin1String("target_session_attrs=prefer-standby"));
        } else if (key.compare(QLatin1String("UseDeclareFetch"), Qt::CaseInsensitive) == 0)
            value = QStringLiteral("1");
        else if (key.compare(QLatin1String("Fetch"), Qt::CaseInsensitive) == 0)
            value = QStringLiteral("2000");
        out << key + '=' + value;
    }
    return out.join(';');
}

QString buildConnectionString(const QStringList &positional) {
    return connectionString(databaseSettings(positional, {}));
}
