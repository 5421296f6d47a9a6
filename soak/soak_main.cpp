// The load and fault run (scripts/soak): N workstations as processes of their own work on one
// small workshop at once while server processes are ended under them and the server restarts;
// afterwards the run checks that nothing was lost or written wrong, and prints its figures.
//   piecework_soak --database D --workstations N --seconds S [--seed X] [--logs DIR]
//                  [--restart "command"] [--actions N] [--think-ms MS] [--terminate-every-ms MS]
//                  [--host "db1,db2:5433"] [--failover "command"]
//   piecework_soak --workstation I --plan FILE   (one workstation; started by the run itself)
#include "app/startup.h"
#include "core/connection_string.h"
#include "core/database.h"
#include "core/db_error.h"
#include "fault_injector.h"
#include "invariants.h"
#include "soak_plan.h"
#include "timesheet/month_rebuild.h"
#include "ui/data_module.h"
#include "ui/forms.h"
#include "ui/seams.h"
#include "workstation.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QSqlQuery>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

using namespace soak;

namespace {

struct SilentMessages : seams::Messages {
    void error(const QString &text, const QString &) override {
        std::fprintf(stderr, "soak: %s\n", qPrintable(text));
    }
    bool yesNo(const QString &, const QString &) override { return true; }
};

// Runs one workstation from the plan file, prints "idle", then reads and discards standard input
// until end-of-file, which the coordinator causes by closing the child's input after its checks.
// The exit code is 0 only when run() returned true.
int workstationMain(const QString &planPath, int index) {
    const Plan plan = Plan::load(planPath);
    Workstation ws(plan, index);
    const bool ok = ws.run();
    // Done, still connected: the run looks for anything left open, then closes our input.
    std::fputs("idle\n", stdout);
    std::fflush(stdout);
    char buffer[64];
    // The loop body is empty on purpose: it only blocks until end-of-file or a read error.
    while (std::fgets(buffer, sizeof buffer, stdin)) {
    }
    return ok ? 0 : 1;
}

qint64 nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

// Nearest-rank percentile: the index is ceil(p × n) − 1, clamped to 0..n−1. For 10 values, p =
// 0.99 gives ceil(9.9) − 1 = 9, the largest, and p = 0.5 gives 4, the fifth smallest. An empty
// list gives 0. The list is taken by value, so sorting leaves the caller's list as it was.
double percentile(QList<int> values, double p) {
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype at = std::min<qsizetype>(values.size() - 1, qsizetype(std::ceil(p * values.size())) - 1);
    return values[std::max<qsizetype>(0, at)];
}

// The first of the run's servers, asked alone (the primary the failover lost).
QString oldPrimaryConnection(const Plan &plan) {
    ConnectionSettings s;
    // Only the first comma-separated entry of the host list is kept, with its port if it has one:
    // "db1,db2:5433" gives "db1".
    s.server = plan.host.section(',', 0, 0);
    s.database = plan.database;
    return connectionString(s);
}

// The newest history entry of the old primary started again after the failover; none when it does
// not answer as a primary.
std::optional<qint64> staleHistoryMark(const Plan &plan) {
    try {
        Database old(QStringLiteral("soak_old_primary"));
        old.connect(oldPrimaryConnection(plan));
        // One row: whether the server is in recovery, and the highest history id (0 for an empty
        // table). A mark is returned only when the server is not in recovery. A failed connection
        // or query gives no mark.
        QSqlQuery q = old.run("select pg_is_in_recovery()::int, (select coalesce(max(id), 0) from "
                              "accounts_dep.change_history)");
        if (q.next() && q.value(0).toInt() == 0)
            return q.value(1).toLongLong();
    } catch (const DbError &) {
    }
    return std::nullopt;
}

// Fails with one violation when no mark was taken. Otherwise it counts the old primary's history
// rows above the mark. A nonzero count, or a query that throws, is a violation.
Invariant nothingWrittenToTheOldPrimary(const Plan &plan, const std::optional<qint64> &mark) {
    Invariant inv{"nothing written to the old primary started again", {}};
    if (!mark) {
        inv.violations << "the old primary did not start again as a primary";
        return inv;
    }
    try {
        Database old(QStringLiteral("soak_old_primary_after"));
        old.connect(oldPrimaryConnection(plan));
        QSqlQuery q =
            old.run(QString("select count(*) from accounts_dep.change_history where id > %1").arg(*mark));
        if (q.next() && q.value(0).toLongLong() > 0)
            inv.violations << QString("%1 writes went to the old primary").arg(q.value(0).toLongLong());
    } catch (const DbError &e) {
        inv.violations << "the old primary could not be asked: " + e.text();
    }
    return inv;
}

// One workstation process. idle is set once its "idle" line has been read; from then on it no
// longer counts as working, although it is still running.
struct Child {
    std::unique_ptr<QProcess> process;
    bool idle = false;
};

// Builds the plan from the options and prepares the database. It then starts the workstation
// processes and polls them while injecting faults, and finally checks the invariants and prints
// the figures. It returns 2 for missing options or an unreachable database, 1 when any invariant
// has a violation, and 0 otherwise.
int coordinatorMain(const QCommandLineParser &args) {
    Plan plan;
    plan.database = args.value("database");
    plan.workstations = args.value("workstations").toInt();
    plan.seed = args.value("seed").toUInt();
    plan.maxActions = args.value("actions").toInt();
    plan.thinkMs = args.value("think-ms").toInt();
    plan.personal = args.isSet("personal");
    plan.today = QDate::fromString(args.value("today"), Qt::ISODate);
    plan.logDir = QDir(args.value("logs")).absolutePath();
    if (args.isSet("host"))
        plan.host = args.value("host");
    const QString failoverCommand = args.value("failover");
    const int seconds = args.value("seconds").toInt();
    const int terminateEveryMs = args.value("terminate-every-ms").toInt();
    // An unparsable --today also leads here, since the date must be valid.
    if (plan.database.isEmpty() || plan.workstations < 1 || seconds < 1 || !plan.today.isValid()) {
        std::fprintf(stderr, "soak: --database, --workstations and --seconds are needed\n");
        return 2;
    }
    QDir().mkpath(plan.logDir);

    // Static, so that the object whose address is handed to the seams lives for the rest of the
    // program.
    static SilentMessages messages;
    seams::setMessages(&messages);
    // Every dialog returns 0 at once, and the clock stands at 10:00 on the plan's day, the same
    // day the workstations use.
    seams::setModalRunner([](QDialog *) { return 0; });
    const QDate today = plan.today;
    seams::setClock([today] { return QDateTime(today, QTime(10, 0)); });
    seams::setBuildStamp(20240101, 3600);
    if (!createForms({plan.database, plan.host})) {
        std::fprintf(stderr, "soak: cannot reach the database %s\n", qPrintable(plan.database));
        return 2;
    }
    TDataModule6 &dm = *forms().DataModule6;
    dm.ADO_DB.setSessionSettings({{"piecework.workstation", QStringLiteral("soak-coordinator")},
                                  {"application_name", QStringLiteral("soak-coordinator")}});
    // Seeding and these rebuilds happen before the history start is read below, so none of their
    // writes lie after it.
    seedWorkshop(plan);
    // Last month and the month after it. The same two months are rebuilt and compared by the final
    // invariant.
    const QList<QDate> months{plan.lastMonth(), plan.lastMonth().addMonths(1)};
    for (const QDate &m : months) {
        RebuildShiftRows(dm, m.month(), m.year(), nullptr);
        RebuildHouseholdRows(dm, m.month(), m.year(), nullptr);
    }
    if (plan.personal) {
        // The coordinator is made a member of each account, so that it sees their sessions and may
        // end their server processes as it does its own role's.
        const QString coordinator = dm.lookup("select current_user::text as u", "u").toString();
        for (int i = 0; i < plan.workstations; ++i) {
            // The role is dropped first so that a run repeated on the same database does not fail
            // on an existing role.
            dm.ADO_DB.run(QString("drop role if exists %1").arg(workstationAccount(i)));
            dm.ADO_DB.run(QString("create role %1 login password '%2' in role piecework_admin role \"%3\"")
                              .arg(workstationAccount(i), workstationPassword(i), coordinator));
        }
    }
    keepStartingRows(dm);
    // The highest history id once the workshop is ready. It is saved into the plan file the
    // workstations and checks read.
    plan.historyStart = lastHistoryId();
    const qint64 duration = seconds * 1000LL;
    // Time for every workstation to start and connect before the work begins.
    plan.startMs = nowMs() + 2000 + 400LL * plan.workstations;
    plan.endMs = plan.startMs + duration;
    // For 30 s of work, the month is closed at 7.5 s, the server restarts at 13.5 s, the month
    // reopens at 18 s, the failover comes at 21 s and the work ends at 30 s. The restart thus
    // falls while the month is closed, and the failover falls after it is open again.
    plan.closeAtMs = plan.startMs + duration / 4;
    plan.reopenAtMs = plan.startMs + duration * 3 / 5;
    const qint64 restartAt = plan.startMs + duration * 9 / 20;
    const qint64 failoverAt = plan.startMs + duration * 7 / 10;
    std::optional<qint64> stalePrimaryMark;
    const QString hideNewPrimary = args.value("hide-new-primary");
    // The workstation started while only the old primary answered.
    struct LateStart {
        bool hidden = false, shown = false;
        QString said;
    };
    std::optional<LateStart> lateStart;
    const QString planPath = plan.logDir + "/plan.json";
    // Saved only after every time is set, because each child reads the plan from this file.
    plan.save(planPath);

    std::printf("soak: %d workstations for %d s on %s, seed %u, logs in %s\n", plan.workstations, seconds,
                qPrintable(plan.database), plan.seed, qPrintable(plan.logDir));
    std::fflush(stdout);
    std::vector<Child> children;
    for (int i = 0; i < plan.workstations; ++i) {
        Child c;
        c.process = std::make_unique<QProcess>();
        // Standard error is forwarded to the terminal, while standard output stays readable here
        // for the "idle" line.
        c.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        c.process->start(QCoreApplication::applicationFilePath(),
                         {"--workstation", QString::number(i), "--plan", planPath});
        children.push_back(std::move(c));
    }

    FaultInjector faults(dm.ADO_DB, plan.seed, args.value("restart"));
    QRandomGenerator rng(plan.seed);
    // The next termination is uniform in [T/2, 3T/2) after the reference time: with T = 1500 ms,
    // the first falls between 750 and 2249 ms after the start.
    qint64 nextTermination = plan.startMs + terminateEveryMs / 2 + rng.bounded(terminateEveryMs);
    // Two minutes past the end, the loop stops waiting and records the workstations still working.
    const qint64 giveUpAt = plan.endMs + 120000;
    QStringList broken;
    for (;;) {
        // Events are processed so that the QProcess objects take in their children's output.
        QCoreApplication::processEvents();
        int waiting = 0;
        for (Child &c : children) {
            // At most one line is read per child per pass, and a line that is not "idle" is
            // dropped.
            if (!c.idle && c.process->canReadLine() && c.process->readLine().startsWith("idle"))
                c.idle = true;
            // A child that has exited also stops being waited for; how it ended is judged after
            // the loop.
            if (!c.idle && c.process->state() != QProcess::NotRunning)
                ++waiting;
        }
        if (waiting == 0)
            break;
        const qint64 now = nowMs();
        if (now >= giveUpAt) {
            broken << QString("%1 workstations still working two minutes after the end").arg(waiting);
            break;
        }
        // Terminations happen only during the work, never after the end.
        if (now >= nextTermination && now < plan.endMs) {
            faults.terminateOne();
            nextTermination = now + terminateEveryMs / 2 + rng.bounded(terminateEveryMs);
        }
        // An empty restarts list means no restart has been tried yet, so the restart is attempted
        // at most once; the failover below works the same way.
        if (faults.restarts.isEmpty() && !args.value("restart").isEmpty() && now >= restartAt)
            faults.restartServer();
        if (faults.failovers.isEmpty() && !failoverCommand.isEmpty() && now >= failoverAt) {
            faults.failOver(failoverCommand);
            // The command starts the old primary again as it was: what it holds now is the mark
            // after which nothing may be written there.
            stalePrimaryMark = staleHistoryMark(plan);
        }
        // A few seconds after the failover (the workstations have worked with the new primary),
        // the new primary goes for a moment and a workstation is started again: only the old
        // primary answers it.
        if (!faults.failovers.isEmpty() && !lateStart && !hideNewPrimary.isEmpty() &&
            now >= faults.failovers[0].endMs + 3000) {
            lateStart = LateStart{};
            lateStart->hidden = runCommand(hideNewPrimary).ok;
            QProcess p;
            p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p.start(QCoreApplication::applicationFilePath(), {"--late-start", "--plan", planPath});
            if (!p.waitForFinished(90000))
                p.kill();
            // The child prints a single line: "refused: " with the errors, or the port it reached.
            lateStart->said = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
            lateStart->shown = runCommand(args.value("show-new-primary")).ok;
        }
        QThread::msleep(10);
    }

    QList<Invariant> invariants;
    // Checked before the workstations' inputs are closed, while each idle workstation is still
    // connected.
    invariants << nothingLeftBehind(dm);
    for (size_t i = 0; i < children.size(); ++i) {
        QProcess &p = *children[i].process;
        // Closing the input ends the child's read loop. A child still running 30 s later is killed
        // and counted as broken.
        p.closeWriteChannel();
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
        }
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            broken << QString("workstation %1 ended abnormally (exit code %2)").arg(i).arg(p.exitCode());
    }
    invariants << Invariant{"every workstation worked to the end", broken};

    // The logs are read in workstation order, so logs.value(0) is workstation 0's log, the only
    // one with the month close and reopen.
    QList<QList<Action>> logs;
    for (int i = 0; i < plan.workstations; ++i)
        logs << readLog(plan.logPath(i));
    invariants << historyMatchesSaves(dm, plan, logs) << rowsFollowTheirHistory(dm, plan)
               << closedMonthUntouched(dm, logs.value(0)) << noRecordTwice(dm);
    if (!failoverCommand.isEmpty())
        invariants << nothingWrittenToTheOldPrimary(plan, stalePrimaryMark);
    if (!hideNewPrimary.isEmpty()) {
        Invariant inv{"a workstation started while only the old primary answers refuses it", {}};
        if (!lateStart)
            inv.violations << "no workstation was started after the failover";
        else if (!lateStart->hidden || !lateStart->shown)
            inv.violations << "the new primary could not be stopped and started again";
        else if (!lateStart->said.startsWith("refused: ") || !lateStart->said.contains("отстал"))
            inv.violations << "it said: " + lateStart->said;
        invariants << inv;
    }
    // Last: it rebuilds the months to compare.
    invariants << dayCellsMatchRebuild(dm, months);

    // Figures.
    const Restart restart = faults.restarts.value(0);
    // value(0) returns a default-constructed entry when there was none. The near() test below
    // skips an entry whose startMs is zero.
    const Restart failover = faults.failovers.value(0);
    // What a workstation was told was saved and the new primary lacks (an asynchronous standby
    // had not received it when the primary was lost).
    int savedMissing = 0;
    // This works only while the phrase matches, word for word, the text the history check writes
    // for a save missing from the history.
    for (const Invariant &inv : invariants)
        for (const QString &v : inv.violations)
            savedMissing +=
                v.contains(QLatin1String("told saved, but the history has no such write")) ? 1 : 0;
    QList<int> saveTimes, allSaveTimes;
    QMap<QString, int> outcomes;
    int actions = 0;
    qint64 lastMs = plan.startMs;
    QHash<QString, qint64> lastSaved; // workstation name -> its last saved action
    for (const QList<Action> &log : logs) {
        for (const Action &a : log) {
            ++actions;
            ++outcomes[a.outcome];
            // The latest end of any action in any log; it gives the run's wall time.
            lastMs = std::max(lastMs, a.startedMs + a.durationMs);
            const QString name = workstationName(a.workstation);
            if (a.saved())
                lastSaved[name] = std::max(lastSaved.value(name), a.startedMs);
            // Only save actions that were saved feed the save-time lists. lastSaved above takes
            // every saved action.
            if (!a.isSave() || !a.saved())
                continue;
            allSaveTimes << a.durationMs;
            // An action is near a restart when it ends no earlier than 1 s before the restart
            // starts and begins no later than 5 s after it ends. For a restart from 13.5 to 16 s,
            // an action starting at 12.0 s that lasts 600 ms ends at 12.6 ≥ 12.5, so it is near.
            auto near = [&a](const Restart &r) {
                return r.startMs && a.startedMs + a.durationMs >= r.startMs - 1000 &&
                       a.startedMs <= r.endMs + 5000;
            };
            const bool nearRestart = near(restart) || near(failover);
            if (!nearRestart)
                saveTimes << a.durationMs;
        }
    }
    // Counted per termination, not per workstation: a termination counts when its workstation's
    // last saved action started after it. t.workstation must be the same name workstationName
    // gives.
    int survived = 0;
    for (const Termination &t : faults.terminations)
        survived += lastSaved.value(t.workstation) > t.atMs ? 1 : 0;
    int afterRestart = 0, afterFailover = 0;
    for (auto it = lastSaved.begin(); it != lastSaved.end(); ++it) {
        // A workstation counts when its last saved action started after the restart (or failover)
        // ended, and only if that restart succeeded.
        afterRestart += restart.ok && it.value() > restart.endMs ? 1 : 0;
        afterFailover += failover.ok && it.value() > failover.endMs ? 1 : 0;
    }
    if (args.isSet("require-faults")) {
        QStringList missing;
        if (faults.terminations.isEmpty())
            missing << "no server process was ended mid-transaction";
        if (!args.value("restart").isEmpty() && !restart.ok)
            missing << "the server did not restart";
        if (!failoverCommand.isEmpty() && !failover.ok)
            missing << "the failover did not happen";
        // At least one stale or duplicate outcome must occur for a conflict to count.
        if (outcomes.value("stale") + outcomes.value("duplicate") == 0)
            missing << "no conflict between workstations happened";
        invariants << Invariant{"every kind of fault and conflict happened", missing};
    }

    // At least 1 ms, so the rate below never divides by zero.
    const double wall = std::max<qint64>(1, lastMs - plan.startMs) / 1000.0;
    int violations = 0;
    std::printf("\nsoak: invariants\n");
    for (const Invariant &inv : invariants) {
        violations += int(inv.violations.size());
        std::printf("  %-4s %s\n", inv.violations.isEmpty() ? "ok" : "FAIL", qPrintable(inv.name));
        // At most 20 violations are printed per invariant; the rest appear only as a count.
        for (qsizetype k = 0; k < inv.violations.size() && k < 20; ++k)
            std::printf("         %s\n", qPrintable(inv.violations[k]));
        if (inv.violations.size() > 20)
            std::printf("         ... and %lld more\n", static_cast<long long>(inv.violations.size() - 20));
    }
    std::printf("\nsoak: figures\n");
    std::printf("  workstations                    %d\n", plan.workstations);
    std::printf("  actions                         %d in %.1f s: %.1f per second\n", actions, wall,
                actions / wall);
    std::printf("  outcomes                        saved %d, stale %d, duplicate %d, closed month %d, "
                "refused %d, failed %d\n",
                outcomes.value("saved"), outcomes.value("stale"), outcomes.value("duplicate"),
                outcomes.value("closed"), outcomes.value("refused"), outcomes.value("failed"));
    // The median and the first 99th percentile leave out saves near the restart or failover; the
    // last one includes every saved save.
    std::printf("  save (median / 99th percentile) %.0f / %.0f ms outside the restart; %.0f ms with it\n",
                percentile(saveTimes, 0.5), percentile(saveTimes, 0.99), percentile(allSaveTimes, 0.99));
    std::printf("  conflicts refused               %d\n",
                outcomes.value("stale") + outcomes.value("duplicate"));
    std::printf("  server processes ended          %lld, workstations saved again after %d\n",
                static_cast<long long>(faults.terminations.size()), survived);
    std::printf(
        "  server restarts                 %lld (%s, %.1f s), workstations saved again after it: %d of %d\n",
        static_cast<long long>(faults.restarts.size()), restart.ok ? "done" : "not done",
        (restart.endMs - restart.startMs) / 1000.0, afterRestart, plan.workstations);
    if (!failoverCommand.isEmpty()) {
        std::printf(
            "  failover                        %s (%.1f s), workstations saved again after it: %d of %d\n",
            failover.ok ? "done" : "not done", (failover.endMs - failover.startMs) / 1000.0, afterFailover,
            plan.workstations);
        std::printf("  told saved, missing after it    %d\n", savedMissing);
        if (lateStart)
            std::printf("  started while only the old primary answered: %s\n", qPrintable(lateStart->said));
    }
    std::printf("  invariant violations            %d\n", violations);
    return violations == 0 ? 0 : 1;
}

} // namespace

// The driver's own warnings of every statement a fault cut short would bury the run's report.
void quietDriverWarnings(QtMsgType type, const QMessageLogContext &, const QString &text) {
    // Only warnings with these three prefixes are dropped. Every other message goes to standard
    // error as plain text, without its type.
    if (type == QtWarningMsg &&
        (text.startsWith(QLatin1String("QODBCResult::")) ||
         text.startsWith(QLatin1String("QStandardPaths:")) || text.startsWith(QLatin1String("qMakeField:"))))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

int main(int argc, char **argv) {
    qInstallMessageHandler(quietDriverWarnings);
    // Without a display the forms still work offscreen; a platform set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser args;
    args.addOptions(
        {{"database", "The run's database (made from the template).", "name"},
         {"workstations", "Workstations at once.", "n", "4"},
         {"seconds", "How long the workstations work.", "s", "30"},
         {"actions", "At most this many actions per workstation (0: no bound).", "n", "0"},
         {"seed", "Makes a run repeatable.", "n", "1"},
         {"think-ms", "A clerk's pause between actions, on average.", "ms", "150"},
         {"terminate-every-ms", "How often a server process is ended, on average.", "ms", "1500"},
         {"today", "The workstations' date.", "yyyy-mm-dd", "2026-03-18"},
         {"logs", "Where the workstations' logs go.", "dir", "soak-logs"},
         {"restart", "The command that restarts the server (none: no restart).", "command"},
         {"host", "The servers the workstations connect to (db1,db2:5433).", "servers"},
         {"failover", "The command that loses the primary and promotes the standby.", "command"},
         {"require-faults", "Fail unless every fault kind and a conflict happened."},
         {"personal", "Each workstation logs in with an administrator's personal account."},
         {"hide-new-primary",
          "After the failover: the command that stops the new primary "
          "for a moment (a workstation then starts while only the old "
          "primary answers).",
          "command"},
         {"show-new-primary", "The command that starts the new primary again.", "command"},
         {"late-start", "Start as a workstation of the plan after the failover, and say how it went."},
         {"workstation", "Run as this workstation of the plan.", "i"},
         {"plan", "The plan a workstation follows.", "file"}});
    args.process(app);
    // The options choose the role: workstation, late start, or otherwise coordinator.
    if (args.isSet("workstation"))
        return workstationMain(args.value("plan"), args.value("workstation").toInt());
    if (args.isSet("late-start")) {
        std::printf("%s\n", qPrintable(soak::startAfterTheFailover(Plan::load(args.value("plan")))));
        return 0;
    }
    return coordinatorMain(args);
}
