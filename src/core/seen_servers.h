#pragma once
// What this workstation has seen of a database's writable server, kept across restarts in the
// user's state folder ($XDG_STATE_HOME or ~/.local/state, piecework/servers.conf): the cluster's
// system identifier and the newest history (timeline) it worked with. A workstation started after
// a failover while only the old primary answers must not take the old history for the newest.
#include <QString>

struct SeenServer {
    QString systemId; // empty: not known (the server does not say it to this account)
    int timeline = 0; // 0: none seen
};

QString seenServersFile();
SeenServer seenServer(const QString &database);
// Kept in the file; in this process's memory as well, should the file not be writable.
void rememberServer(const QString &database, const SeenServer &seen);
