// A real hot standby of the test cluster (scripts/db standby): the reports read there and see a
// record saved on the primary once it is replayed; the reports' sessions refuse every write; a
// paused replay makes a report say how old its data is; a silent reports server falls back to the
// main one or refuses, as set; and when the primary is lost and the standby promoted, the
// workstation carries on with the new primary, on the same connection settings, without a restart.
#include "core/connection_string.h"
#include "core/db_error.h"
#include "reports/analysis_window.h"
#include "reports/engine/background_rows.h"
#include "reports/engine/query_rows.h"
#include "reports/summary_report_layouts.h"
#include "reports/summary_reports_window.h"
#include "support/fixtures.h"
#include "support/test_program.h"
#include "ui/data_module.h"
#include "ui/forms.h"

#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace {
int db(const QString &args) {
    return testing::shell(testing::sourceDir() + "/scripts/db " + args + " >/dev/null");
}
// scripts/db puts the standby on the port after the cluster's.
int standbyPort() {
    return 5433;
}
} // namespace

class StandbyTest : public QObject {
    Q_OBJECT
    TDataModule6 *dm = nullptr;
    TForm18 *window = nullptr;
    QList<QPair<PreparedReport, QString>> previews;
    QString database;
    int worker = 0, priceRow = 0;

    ConnectionSettings at(const QString &server) const {
        ConnectionSettings s;
        s.server = server;
        s.database = database;
        return s;
    }
    QVariant on(Database &connection, const QString &sql) {
        QSqlQuery q = connection.run(sql);
        return q.next() ? q.value(0) : QVariant();
    }
    // The detailed report by workers over March 2024, as the button makes it: its texts.
    QStringList report(QString *title = nullptr) {
        previews.clear();
        window->Button1->click();
        if (previews.size() != 1)
            return {"no report"};
        if (title)
            *title = previews[0].second;
        QStringList texts;
        for (int p = 0; p < previews[0].first.pageCount(); ++p)
            texts << previews[0].first.texts(p);
        return texts;
    }
    // Until the standby has replayed everything the primary wrote.
    bool replayed() {
        const QString lsn = on(dm->ADO_DB, "select pg_current_wal_lsn()::text").toString();
        for (int i = 0; i < 100; ++i) {
            Database &r = dm->portionedConnection();
            if (on(r, "select pg_last_wal_replay_lsn() >= '" + lsn + "'::pg_lsn").toString() == "1")
                return true;
            QTest::qWait(100);
        }
        return false;
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void reportsReadOnTheStandby();
    void theReportsNeverWrite();
    void aPausedReplayIsSaid();
    void aStandbyThatIsNotCurrentSaysSo();
    void portionsReadOnTheStandby();
    void aLostReportsServerEndsTheReportOnly();
    void aSilentReportsServer();
    void twoPrimariesOfOneHistory();
    void failover();
};

void StandbyTest::initTestCase() {
    testing::startProgram("standby");
    database = "piecework_standby";
    dm = forms().DataModule6;
    window = forms().Form18;
    TForm18::setPreviewer([this](const PreparedReport &r, const QString &t) { previews.append({r, t}); });
    worker = fixtures::worker("Резервов Р.Р.");
    priceRow = fixtures::priceRow(fixtures::product("СТ-1"), fixtures::operationType("Резка"), 0, 5);
    QCOMPARE(db("standby start"), 0);
    dm->reportsConnectionString = connectionString(at(QString("127.0.0.1:%1").arg(standbyPort())));
    window->DTPicker1->setDate(QDate(2024, 3, 1));
    window->DTPicker2->setDate(QDate(2024, 4, 1));
}

void StandbyTest::cleanupTestCase() {
    db("standby stop");
    db("start");
}

void StandbyTest::reportsReadOnTheStandby() {
    fixtures::record(
        {.worker = worker, .priceRow = priceRow, .date = QDate(2024, 3, 5), .quantity = 7, .price = 5});
    QVERIFY(replayed());
    QString title;
    const QStringList texts = report(&title);
    QVERIFY2(texts.contains("Резервов Р.Р."), qPrintable(texts.join('|')));
    QVERIFY(texts.contains("35.00"));
    QVERIFY(!title.contains("Данные на"));
    Database &reports = dm->portionedConnection();
    QCOMPARE(on(reports, "select inet_server_port()").toInt(), standbyPort());
    QCOMPARE(on(reports, "select pg_is_in_recovery()").toString(), "1");
}

void StandbyTest::theReportsNeverWrite() {
    // On the standby and on the main server alike, the reports' sessions are read-only.
    for (const QString &reportsAt : {dm->reportsConnectionString, QString()}) {
        dm->reportsConnectionString = reportsAt;
        dm->reportsSource();
        Database &reports = dm->portionedConnection();
        QCOMPARE(on(reports, "select current_setting('default_transaction_read_only')").toString(), "on");
        QSqlQuery write(reports.handle());
        QVERIFY(!write.exec("insert into accounts_dep.vid_oper(vid) values ('x')"));
        QVERIFY2(write.lastError().text().contains("read-only"), qPrintable(write.lastError().text()));
    }
    QCOMPARE(fixtures::scalar("select count(*) from accounts_dep.vid_oper where vid='x'").toInt(), 0);
    dm->reportsConnectionString = connectionString(at(QString("127.0.0.1:%1").arg(standbyPort())));
}

void StandbyTest::aPausedReplayIsSaid() {
    QCOMPARE(db("standby pause"), 0);
    fixtures::record(
        {.worker = worker, .priceRow = priceRow, .date = QDate(2024, 3, 6), .quantity = 3, .price = 5});
    dm->reportsPolicy.catchUpWaitSeconds = 1;
    testing::messages().clear();
    QString title;
    QStringList texts = report(&title);
    QVERIFY2(title.contains(". Данные на "), qPrintable(title));
    QVERIFY(texts.contains(title));    // the heading carries it
    QVERIFY(!texts.contains("15.00")); // the day the standby has not replayed
    QCOMPARE(testing::messages().shown.size(), 1);
    QCOMPARE(testing::messages().shown[0].kind, "info");
    QVERIFY(testing::messages().shown[0].text.contains("отстает"));
    // "Анализ" says it as well, on its page and in the heading of its exports.
    AnalysisWindow analysis;
    testing::onModal([](QDialog *) { return int(QDialog::Rejected); });
    analysis.launch(QDate(2024, 3, 1), QDate(2024, 3, 31));
    QVERIFY(analysis.build(analysis.Output));
    QVERIFY2(analysis.Output->title.contains(". Данные на "), qPrintable(analysis.Output->title));
    QVERIFY2(analysis.Output->State->text().contains(". Данные на "),
             qPrintable(analysis.Output->State->text()));
    QCOMPARE(db("standby resume"), 0);
    QVERIFY(replayed());
    testing::messages().clear();
    texts = report(&title);
    QVERIFY(!title.contains("Данные на") && testing::messages().shown.isEmpty());
    QVERIFY(texts.contains("50.00")); // 35 + 15
}

// Whether a standby is current is asked of the primary's WAL position at the click: a record just
// saved is in the report once the standby catches up within the short wait; a standby that replayed
// nothing since it started, or whose link to the primary is gone, says that its data is older.
void StandbyTest::aStandbyThatIsNotCurrentSaysSo() {
    dm->reportsPolicy.catchUpWaitSeconds = 2;
    // Current: saved, then at once the report.
    fixtures::record(
        {.worker = worker, .priceRow = priceRow, .date = QDate(2024, 3, 7), .quantity = 2, .price = 5});
    testing::messages().clear();
    QString title;
    QStringList texts = report(&title);
    QVERIFY2(texts.contains("60.00"), qPrintable(texts.join('|'))); // 50 + 10
    QVERIFY(!title.contains("Данные на") && testing::messages().shown.isEmpty());

    // Started afresh and held before applying any transaction.
    QCOMPARE(db("standby stop"), 0);
    QCOMPARE(db("standby start held"), 0);
    dm->portionedConnection().close();
    QCOMPARE(on(dm->portionedConnection(), "select pg_last_xact_replay_timestamp() is null").toString(), "1");
    fixtures::record(
        {.worker = worker, .priceRow = priceRow, .date = QDate(2024, 3, 8), .quantity = 4, .price = 5});
    testing::messages().clear();
    texts = report(&title);
    QVERIFY2(title.endsWith(". Данные на неизвестно"), qPrintable(title));
    QVERIFY(!texts.contains("80.00"));
    QCOMPARE(testing::messages().shown.size(), 1);
    QVERIFY(testing::messages().shown[0].text.contains("отстает"));
    QCOMPARE(db("standby resume"), 0);
    QVERIFY(replayed());

    // Its link to the primary cut: everything it received is replayed, and it is still behind.
    QCOMPARE(db("standby unlink"), 0);
    QTest::qWait(500);
    fixtures::record(
        {.worker = worker, .priceRow = priceRow, .date = QDate(2024, 3, 11), .quantity = 1, .price = 5});
    testing::messages().clear();
    texts = report(&title);
    QVERIFY2(title.contains(". Данные на "), qPrintable(title));
    QVERIFY(texts.contains("80.00") && !texts.contains("85.00"));
    QCOMPARE(testing::messages().shown.size(), 1);
    QCOMPARE(db("standby relink"), 0);
    QVERIFY(replayed());
    testing::messages().clear();
    texts = report(&title);
    QVERIFY(texts.contains("85.00") && !title.contains("Данные на"));
    dm->reportsPolicy.catchUpWaitSeconds = 3;
}

// On a standby, where a snapshot cannot be exported, the window's readers read the keys and every
// portion in one transaction on one connection: the same rows as the statement read whole.
void StandbyTest::portionsReadOnTheStandby() {
    QVERIFY(replayed());
    const SummaryReport &r = TForm20();
    SqlParams params;
    for (int k = 1; k <= r.parameters; ++k)
        params.append({QString("data%1").arg(k), k % 2 ? QDate(2024, 3, 1) : QDate(2024, 4, 1)});
    const QString standby = dm->portionedConnectionString();
    auto texts = [](ReportRows &rows) {
        QStringList out;
        while (rows.next()) {
            QStringList cells;
            for (int i = 0; i < rows.fieldCount(); ++i)
                cells << rows.current(i).toString();
            out << cells.join('|');
        }
        return out;
    };
    BackgroundRows whole(standby, r.sql.join('\n'), params);
    PortionedStatement statement{r.sql.join('\n'), params, r.keysSql, r.portionSql};
    statement.firstKeys = 1;
    statement.keys = 1;
    BackgroundRows portioned(standby, statement);
    const QStringList expected = texts(whole);
    QVERIFY(!expected.isEmpty());
    QCOMPARE(texts(portioned), expected);
}

// The reports' server goes away between two portions of a report and stays away: the report ends
// with the message, the program lives, and once the server is back the report reads there again.
void StandbyTest::aLostReportsServerEndsTheReportOnly() {
    // Nine more workers: the detailed report reads them in two portions.
    for (int i = 1; i <= 9; ++i)
        fixtures::record({.worker = fixtures::worker(QString("Порционов %1").arg(i)),
                          .priceRow = priceRow,
                          .date = QDate(2024, 3, 4),
                          .quantity = 1,
                          .price = 5});
    QVERIFY(replayed());
    int portions = 0;
    QueryRows::setBeforePortionHook([&](Database &, int portion) {
        portions = portion + 1;
        if (portion == 1)
            db("standby stop");
    });
    testing::messages().clear();
    QCOMPARE(report(), QStringList{"no report"});
    QueryRows::setBeforePortionHook({});
    QCOMPARE(portions, 2);
    QCOMPARE(testing::messages().shown.size(), 1);
    QCOMPARE(testing::messages().shown[0].text, QString(kConnectionLostReadMessage));
    QCOMPARE(db("standby start"), 0);
    QVERIFY(replayed());
    testing::messages().clear();
    const QStringList texts = report();
    QVERIFY2(texts.contains("Резервов Р.Р.") && texts.contains("Порционов 9"), qPrintable(texts.join('|')));
    QVERIFY2(testing::messages().shown.isEmpty(), qPrintable(testing::messages().shown.value(0).text));
    QCOMPARE(on(dm->portionedConnection(), "select inet_server_port()").toInt(), standbyPort());
}

void StandbyTest::aSilentReportsServer() {
    const QString standby = dm->reportsConnectionString;
    dm->reportsConnectionString = connectionString(at("127.0.0.1:5439"));
    // Falling back: said, and the report made on the main server.
    testing::messages().clear();
    QVERIFY(report().contains("Резервов Р.Р."));
    QCOMPARE(testing::messages().shown.size(), 1);
    QVERIFY(testing::messages().shown[0].text.contains("основном сервере"));
    QCOMPARE(on(dm->reportsDatabase(), "select pg_is_in_recovery()").toString(), "0");
    // Refusing: said, and no report.
    dm->reportsPolicy.fallBack = false;
    testing::messages().clear();
    QCOMPARE(report(), QStringList{"no report"});
    QCOMPARE(testing::messages().shown.size(), 1);
    QVERIFY(testing::messages().shown[0].text.contains("Сервер отчетов не отвечает"));
    dm->reportsPolicy.fallBack = true;
    dm->reportsConnectionString = standby;
}

// Two servers accept writes on the same history (a copy started as a second primary): the
// workstation cannot know which is right, so it writes to neither and says which and why. One
// server under two names is one server.
void StandbyTest::twoPrimariesOfOneHistory() {
    QCOMPARE(db("twin start"), 0);
    ConnectionSettings two = at(QString("%1,127.0.0.1:5434").arg(builtInServerAddress()));
    two.targetSessionAttrs = "read-write";
    QString refused;
    try {
        Database both("both");
        both.connect(connectionString(two));
    } catch (const DbError &e) {
        refused = e.text();
    }
    QCOMPARE(db("twin stop"), 0);
    QCOMPARE(refused, QString("Изменения принимают сразу несколько серверов с одной историей (%1:5432, "
                              "127.0.0.1:5434): какой из них основной, рабочее место определить не может. "
                              "Запись остановлена: администратор должен остановить лишний сервер.")
                          .arg(builtInServerAddress()));
    ConnectionSettings same = at(QString("%1,localhost").arg(builtInServerAddress()));
    same.targetSessionAttrs = "read-write";
    Database one("one");
    one.connect(connectionString(same));
    QCOMPARE(on(one, "select 1").toInt(), 1);
}

void StandbyTest::failover() {
    // The workstation's settings name both servers; it works with the one that accepts writes.
    ConnectionSettings both = at(QString("%1,127.0.0.1:%2").arg(builtInServerAddress()).arg(standbyPort()));
    both.targetSessionAttrs = "read-write";
    dm->ADO_DB.connect(connectionString(both));
    QCOMPARE(on(dm->ADO_DB, "select inet_server_port()").toInt(), 5432);
    // The primary waits for the standby at every commit from now on.
    QCOMPARE(db("standby start sync"), 0);
    // The primary is lost; the standby is promoted.
    QCOMPARE(db("halt"), 0);
    QElapsedTimer lost;
    lost.start();
    QCOMPARE(db("standby promote"), 0);
    // The user repeats the save until it goes through: a message in Russian each time before.
    QStringList said;
    int saved = 0;
    while (!saved && lost.elapsed() < 30000) {
        try {
            saved = fixtures::record({.worker = worker,
                                      .priceRow = priceRow,
                                      .date = QDate(2024, 3, 7),
                                      .quantity = 1,
                                      .price = 5});
        } catch (const DbError &e) {
            said << e.text();
            QTest::qWait(200);
        }
    }
    QVERIFY2(saved, qPrintable(said.join('\n')));
    QVERIFY(lost.elapsed() < 30000);
    for (const QString &text : said)
        QVERIFY2(text == kConnectionLostWriteMessage || text == kNoConnectionMessage, qPrintable(text));
    QCOMPARE(on(dm->ADO_DB, "select inet_server_port()").toInt(), standbyPort());
    QCOMPARE(on(dm->ADO_DB, "select pg_is_in_recovery()").toString(), "0");
    // What was saved before the loss is there.
    QCOMPARE(fixtures::scalar("select count(*) from accounts_dep.smena where w_id=" + QString::number(worker))
                 .toInt(),
             6);
    // The old primary started again accepts writes, on the history before the failover: a
    // workstation that connects now, though the old primary comes first in its list, goes to the
    // new one and says why, at once.
    // It still names the synchronous standby, which streams from no one now: its start says so
    // and waits for none, instead of waiting for ever at its first write.
    QElapsedTimer starting;
    starting.start();
    QCOMPARE(db("start"), 0);
    QVERIFY(starting.elapsed() < 30000);
    const QString stale =
        QString("Сервер %1:5432 отстал: это прежний основной сервер. Обратитесь к администратору.")
            .arg(builtInServerAddress());
    testing::messages().clear();
    dm->ADO_DB.connect(connectionString(both));
    QCOMPARE(on(dm->ADO_DB, "select inet_server_port()").toInt(), standbyPort());
    QTRY_COMPARE(testing::messages().shown.size(), 1);
    QCOMPARE(testing::messages().shown[0].text, stale);
    fixtures::record(
        {.worker = worker, .priceRow = priceRow, .date = QDate(2024, 3, 12), .quantity = 1, .price = 5});
    QCOMPARE(fixtures::scalar("select count(*) from accounts_dep.smena where w_id=" + QString::number(worker))
                 .toInt(),
             7);
    // The workstation keeps the newest history it has seen in its state folder: started again
    // while only the old primary answers, by its list or by the old primary alone, it writes
    // nowhere.
    QSettings seen(QDir::cleanPath(qEnvironmentVariable("XDG_STATE_HOME") + "/piecework/servers.conf"),
                   QSettings::IniFormat);
    seen.beginGroup(QString::fromLatin1(database.toUtf8().toHex()));
    QCOMPARE(seen.value("timeline").toInt(), 2);
    QCOMPARE(db("standby stop"), 0);
    for (const QString &servers : {QString("%1,127.0.0.1:%2").arg(builtInServerAddress()).arg(standbyPort()),
                                   builtInServerAddress()}) {
        QString refused;
        try {
            Database restarted("restarted");
            ConnectionSettings s = at(servers);
            s.targetSessionAttrs = "read-write";
            restarted.connect(connectionString(s));
        } catch (const DbError &e) {
            refused = e.text();
        }
        QCOMPARE(refused, stale);
    }
}

QTEST_MAIN(StandbyTest)
#include "test_standby.moc"
