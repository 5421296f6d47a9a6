/*
 * Sends the load run's faults through the coordinator's own Database connection and keeps a timed
 * log of each one. terminateOne picks a random workstation session that has an open transaction
 * and ends it. restartServer and failOver run shell commands through runCommand and record when
 * each started and ended and whether it succeeded. The three public lists grow in call order and
 * are left for the caller to read.
 */
#include "fault_injector.h"

#include "core/database.h"
#include "core/db_error.h"

#include <QDateTime>
#include <QProcess>
#include <QThread>

namespace soak {

FaultInjector::FaultInjector(Database &db, quint32 seed, QString restartCommand)
    : db_(db), rng_(seed ^ 0x5eedu), restartCommand_(std::move(restartCommand)) {}

bool FaultInjector::terminateOne() {
    // A session is inside a transaction from its first statement after "begin" until its end;
    // the workstations' transactions are short, so the choice is retried for up to half a second.
    for (int attempt = 0; attempt < 100; ++attempt) {
        try {
            QSqlQuery q = db_.run("select pid, application_name, state from pg_stat_activity where "
                                  "datname = current_database() and pid <> pg_backend_pid() and "
                                  "application_name like 'soak-ws-%' and xact_start is not null and "
                                  "state in ('active', 'idle in transaction')");
            QList<Termination> candidates;
            while (q.next())
                candidates.append({0, q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString()});
            db_.checkRead(q);
            if (!candidates.isEmpty()) {
                Termination t = candidates[rng_.bounded(int(candidates.size()))];
                // The time is taken just before the terminate call, so it marks when the fault was
                // sent.
                t.atMs = QDateTime::currentMSecsSinceEpoch();
                QSqlQuery end = db_.run(QString("select pg_terminate_backend(%1)").arg(t.pid));
                // pg_terminate_backend answers false when it could not signal the process, for
                // example one that has just ended. Only a session that was really signalled is
                // logged; any other outcome sends the loop round again.
                if (end.next() && end.value(0).toBool()) {
                    terminations.append(t);
                    return true;
                }
            }
        } catch (const DbError &) {
            // The server is restarting: the next round asks again.
        }
        // 100 rounds of 5 ms make up the half-second wait, not counting the queries' own time.
        QThread::msleep(5);
    }
    return false;
}

Restart runCommand(const QString &command) {
    Restart r;
    r.startMs = QDateTime::currentMSecsSinceEpoch();
    QProcess p;
    // With the channels forwarded, the command's output appears among the run's own.
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start("/bin/bash", {"-c", command});
    p.waitForFinished(-1);
    // A command counts as succeeded only when it exited on its own with code 0. A crash or a
    // nonzero code leaves ok false.
    r.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    r.endMs = QDateTime::currentMSecsSinceEpoch();
    return r;
}

void FaultInjector::restartServer() {
    restarts.append(runCommand(restartCommand_));
}

void FaultInjector::failOver(const QString &command) {
    failovers.append(runCommand(command));
}

} // namespace soak
