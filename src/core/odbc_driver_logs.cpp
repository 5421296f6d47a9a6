#include "core/odbc_driver_logs.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <mutex>

QString withDriverLogsOff(const QString &odbcinstIni) {
    static const QRegularExpression logKey(QStringLiteral(R"(^\s*(commlog|debug)\s*=)"),
                                           QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    for (const QString &line : odbcinstIni.split('\n')) {
        if (logKey.match(line).hasMatch())
            continue;
        out << line;
        // Every driver's section says it first thing.
        const QString t = line.trimmed();
        if (t.startsWith('[') && t != QLatin1String("[ODBC]"))
            out << QStringLiteral("Debug=0") << QStringLiteral("CommLog=0");
    }
    QString text = out.join('\n');
    if (!text.endsWith('\n'))
        text += '\n';
    return text;
}

void keepOdbcDriverLogsOff() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Where unixODBC finds the registrations: ODBCSYSINI (a folder) when set, else /etc.
        const QString dir = qEnvironmentVariableIsSet("ODBCSYSINI") ? qEnvironmentVariable("ODBCSYSINI")
                                                                    : QStringLiteral("/etc");
        const QString name = qEnvironmentVariableIsSet("ODBCINSTINI") ? qEnvironmentVariable("ODBCINSTINI")
                                                                      : QStringLiteral("odbcinst.ini");
        QFile system(QDir(dir).filePath(name));
        if (!system.open(QIODevice::ReadOnly))
            return;
        // Lives as long as the process and goes with it; readable by this user only.
        static QTemporaryDir own(QDir::tempPath() + QStringLiteral("/piecework-odbc-XXXXXX"));
        if (!own.isValid())
            return;
        QFile copy(own.filePath(QStringLiteral("odbcinst.ini")));
        if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        copy.write(withDriverLogsOff(QString::fromUtf8(system.readAll())).toUtf8());
        copy.close();
        // The user's own DSNs (~/.odbc.ini) are read as before; system DSNs are not used by the program.
        QFile systemDsns(QDir(dir).filePath(QStringLiteral("odbc.ini")));
        if (systemDsns.exists())
            systemDsns.copy(own.filePath(QStringLiteral("odbc.ini")));
        qputenv("ODBCSYSINI", own.path().toLocal8Bit());
        qputenv("ODBCINSTINI", "odbcinst.ini");
    });
}
