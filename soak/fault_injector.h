#pragma once
// The faults of the load run, from a connection of the coordinator's own: a workstation's server
// process ended in the middle of its transaction (as a dropped link or an administrator ends it),
// one restart of the whole server, and (with a standby) the loss of the primary and the standby
// promoted in its place.
#include <QList>
#include <QRandomGenerator>
#include <QString>

class Database;

namespace soak {

struct Termination {
    qint64 atMs = 0;
    qint64 pid = 0;
    QString workstation; // the application name of the ended session
    QString state;       // what it was doing: "idle in transaction", "active"
};

struct Restart {
    qint64 startMs = 0, endMs = 0;
    bool ok = false;
};

// Runs a command of the shell and waits for it (a fault's own command).
Restart runCommand(const QString &command);

class FaultInjector {
public:
    FaultInjector(Database &db, quint32 seed, QString restartCommand);
    // Ends one workstation session that is inside a transaction (waiting a little for one);
    // false when none was found.
    bool terminateOne();
    // Runs the cluster's own restart and waits for it.
    void restartServer();
    // Runs the failover (the primary stopped at once, the standby promoted) and waits for it.
    void failOver(const QString &command);

    QList<Termination> terminations;
    QList<Restart> restarts, failovers;

private:
    Database &db_;
    QRandomGenerator rng_;
    QString restartCommand_;
};

} // namespace soak
