// A network that drops without a word (a pulled cable, a sleeping switch) while the program works:
// the link to the server is cut inside a save, the action ends within 45 s with the Russian
// lost-connection message, another workstation waiting for the dead session's lock hears that
// the record is busy instead of freezing, the server frees that lock within two minutes, a read
// ends as well, and once the link is back the next action works. The packets really vanish: the
// server is reached through a link of the test's own (tests/support/cut_link).
#include "core/connection_string.h"
#include "core/database.h"
#include "core/db_error.h"
#include "support/test_program.h"
#include "timesheet/day_cells.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTest>
#include <unistd.h>

class DroppedNetworkTest : public QObject {
    Q_OBJECT
    QString name_ = QString("pwcut%1").arg(::getpid() % 100000);
    QString database_;
    ConnectionSettings overLink_;
    ConnectionSettings direct_;

    int link(const QString &what) {
        return testing::shell(QString("%1/tests/support/cut_link %2 %3 %4")
                                  .arg(testing::sourceDir(), what, name_)
                                  .arg(::getpid() % 250));
    }
    // What an action answers, and how long it took.
    static QPair<QString, qint64> timed(const std::function<void()> &action) {
        QElapsedTimer clock;
        clock.start();
        QString answer = "done";
        try {
            action();
        } catch (const DbError &e) {
            answer = e.text();
        }
        return {answer, clock.elapsed()};
    }
    static int heldCellLocks(Database &db) {
        // This database's only: pg_locks shows the whole cluster, where other tests save at once.
        QSqlQuery q =
            db.run("select count(*) from pg_locks where locktype='advisory' and classid=74102 and "
                   "granted and database=(select oid from pg_database where datname=current_database())");
        return q.next() ? q.value(0).toInt() : -1;
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void linkDropsInsideASave();
};

void DroppedNetworkTest::initTestCase() {
    if (::geteuid() != 0)
        QSKIP("a network namespace of the test's own needs root");
    database_ = testing::createDatabase("dropped_network");
    link("delete");
    if (link("create") != 0)
        QSKIP("no network namespace can be made here");
    overLink_.server = QString("10.231.%1.2").arg(::getpid() % 250);
    overLink_.database = database_;
    direct_.server = "127.0.0.1";
    direct_.database = database_;
}

void DroppedNetworkTest::cleanupTestCase() {
    link("delete");
}

void DroppedNetworkTest::linkDropsInsideASave() {
    const TimesheetKey key = TimesheetKey::shiftRow(1000, 1);
    const QDate day(2024, 3, 5);
    Database workstation("over_the_link");
    workstation.connect(connectionString(overLink_));
    Database other("other_workstation");
    other.connect(connectionString(direct_));

    // A save has taken its day cell's lock when the link drops; its next statement never arrives.
    workstation.begin();
    LockDayCells(workstation, {{key, day}});
    QCOMPARE(link("down"), 0);
    const auto save = timed([&] {
        workstation.run("insert into accounts_dep.closed_month(year, month) values (2001, 1)");
        workstation.commit();
    });
    QCOMPARE(save.first, kConnectionLostWriteMessage);
    QVERIFY2(save.second < 45000, qPrintable(QString::number(save.second)));

    // Another workstation that needs the same cell meanwhile is told it is busy, in bounded time.
    QCOMPARE(heldCellLocks(other), 1);
    const auto waiting = timed([&] {
        Transaction tx(other);
        LockDayCells(other, {{key, day}});
    });
    QCOMPARE(waiting.first, kRowBusyMessage);
    QVERIFY2(waiting.second < 20000, qPrintable(QString::number(waiting.second)));

    // A read on the dead link ends too.
    const auto read = timed([&] { workstation.run("select 1"); });
    QCOMPARE(read.first, kNoConnectionMessage);
    QVERIFY2(read.second < 45000, qPrintable(QString::number(read.second)));

    // The server gives the dead session's lock back within two minutes of the drop.
    QElapsedTimer sinceDrop;
    sinceDrop.start();
    while (heldCellLocks(other) > 0 && sinceDrop.elapsed() < 120000 - save.second - read.second)
        QTest::qWait(1000);
    QCOMPARE(heldCellLocks(other), 0);
    qInfo("save ended after %lld ms, the busy wait after %lld ms, the read after %lld ms; the lock was "
          "free %lld ms after the save ended",
          save.second, waiting.second, read.second, sinceDrop.elapsed());
    QCOMPARE(other.run("select count(*) from accounts_dep.closed_month").next(), true);

    // The link is back: the next action works on a new connection, and nothing was saved.
    QCOMPARE(link("up"), 0);
    QSqlQuery q = workstation.run("select count(*) from accounts_dep.closed_month where year=2001");
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 0);
}

QTEST_GUILESS_MAIN(DroppedNetworkTest)
#include "test_dropped_network.moc"
