/*
 * Keeps each database's last seen server identity in an INI file under the user's state folder and
 * in a process-wide map, with one mutex guarding both. seenServer merges the two; rememberServer
 * writes both.
 */
#include "core/seen_servers.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <mutex>

namespace {
std::mutex g_mutex;
QHash<QString, SeenServer> g_memory;

// The database "a/b" becomes section "612f62"; the plain name is stored inside as well.
QString section(const QString &database) {
    // Any database name as a section of its own, whatever characters it holds.
    return QString::fromLatin1(database.toUtf8().toHex());
}
} // namespace

QString seenServersFile() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty())
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/piecework/servers.conf");
}

SeenServer seenServer(const QString &database) {
    std::lock_guard<std::mutex> lock(g_mutex);
    SeenServer seen = g_memory.value(database);
    QSettings file(seenServersFile(), QSettings::IniFormat);
    file.beginGroup(section(database));
    const int timeline = file.value(QStringLiteral("timeline")).toInt();
    // The file wins only with a newer timeline: memory 3 and file 5 give 5 with the file's system
    // id. Otherwise memory stands, and the file only fills a missing system id.
    if (timeline > seen.timeline) {
        seen.timeline = timeline;
        seen.systemId = file.value(QStringLiteral("system")).toString();
    } else if (seen.systemId.isEmpty()) {
        seen.systemId = file.value(QStringLiteral("system")).toString();
    }
    return seen;
}

void rememberServer(const QString &database, const SeenServer &seen) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_memory.insert(database, seen);
    QDir().mkpath(QFileInfo(seenServersFile()).absolutePath());
    QSettings file(seenServersFile(), QSettings::IniFormat);
    file.beginGroup(section(database));
    file.setValue(QStringLiteral("database"), database);
    file.setValue(QStringLiteral("system"), seen.systemId);
    file.setValue(QStringLiteral("timeline"), seen.timeline);
    file.endGroup();
    file.sync();
}
