#include "core/database.h"

#include "core/connection_string.h"
#include "core/odbc_driver_logs.h"

#include <mutex>

#include "core/db_error.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlRecord>
#include <QThread>

Database::Database(const QString &connectionName) : name_(connectionName) {
    db_ = QSqlDatabase::addDatabase("QODBC", name_);
}

Database::~Database() {
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
}

void Database::connect(const QString &connectionString) {
    keepOdbcDriverLogsOff();
    connectionString_ = connectionString;
    db_.close();
    broken_ = false;
    inTransaction_ = false;
    QString error;
    if (!openServer(&error))
        throw DbError(error, true);
    applySessionSettings();
}

namespace {
std::mutex g_fenceMutex;
// The newest history of a writable server this process has worked with, and what it refused.
int g_newestTimeline = 0;
QStringList g_staleServers;

QString staleServerMessage(const QString &server) {
    return QStringLiteral("Сервер %1 отстал: это прежний основной сервер. Обратитесь к администратору.")
        .arg(server);
}
} // namespace

QStringList Database::takeStaleServerWarnings() {
    std::lock_guard<std::mutex> lock(g_fenceMutex);
    QStringList out;
    std::swap(out, g_staleServers);
    return out;
}

bool Database::openServer(QString *error) {
    const QList<QPair<QString, QString>> servers = writableServerConnectionStrings(connectionString_);
    if (servers.isEmpty()) {
        db_.setDatabaseName(connectionString_);
        if (db_.open())
            return true;
        *error = db_.lastError().text();
        return false;
    }
    // Each server is asked whether it accepts writes and how far its history goes: after a
    // failover the old primary, started again, accepts writes too, on an older timeline.
    struct Writable {
        QString connection, name;
        int timeline;
    };
    QList<Writable> writable;
    QString lastError;
    for (const auto &[connection, name] : servers) {
        db_.close();
        db_.setDatabaseName(connection);
        if (!db_.open()) {
            lastError = db_.lastError().text();
            continue;
        }
        QSqlQuery q(db_);
        if (q.exec(QStringLiteral(
                "select pg_is_in_recovery(), case when pg_is_in_recovery() then 0 else ('x' || "
                "substr(pg_walfile_name(pg_current_wal_lsn()), 1, 8))::bit(32)::int end")) &&
            q.next() && q.value(0).toString() != "1" && q.value(0).toString() != "true")
            writable.append({connection, name, q.value(1).toInt()});
        q.finish();
        db_.close();
    }
    if (writable.isEmpty()) {
        *error =
            lastError.isEmpty() ? QStringLiteral("Ни один из серверов не принимает изменений.") : lastError;
        return false;
    }
    const Writable *newest = &writable.first();
    for (const Writable &w : writable)
        if (w.timeline > newest->timeline)
            newest = &w;
    {
        std::lock_guard<std::mutex> lock(g_fenceMutex);
        for (const Writable &w : writable)
            if (w.timeline < newest->timeline)
                g_staleServers << staleServerMessage(w.name);
        // A server older than one this process already worked with is a former primary as well.
        if (newest->timeline < g_newestTimeline) {
            *error = staleServerMessage(newest->name);
            g_staleServers << *error;
            return false;
        }
        g_newestTimeline = newest->timeline;
    }
    db_.setDatabaseName(newest->connection);
    if (db_.open())
        return true;
    *error = db_.lastError().text();
    return false;
}

void Database::setSessionSettings(const SqlParams &settings) {
    sessionSettings_ = settings;
    if (db_.isOpen())
        applySessionSettings();
}

namespace {
// What every session of the program needs, whatever the server, the database or the role say:
// the statements write dates day first; a wait for another workstation's lock ends with a message
// instead of a frozen window; a transaction left open by a workstation whose link dropped gives
// its locks back within a minute; the server's keepalives notice a dead client on a TCP link. A
// server set to compile big statements just in time spends a second on the monthly timesheet's
// per-worker sums alone, more than running them: the program's statements run without it (servers
// before 11 have no such setting).
const char *const kProgramSessionSetup =
    "set_config('datestyle', 'ISO, DMY', false), set_config('lock_timeout', '10s', false), "
    "case when current_setting('server_version_num')::int >= 110000 then set_config('jit', 'off', false) "
    "end, "
    "set_config('idle_in_transaction_session_timeout', '60s', false), "
    "set_config('tcp_keepalives_idle', '10', false), set_config('tcp_keepalives_interval', '5', false), "
    "set_config('tcp_keepalives_count', '3', false), pg_postmaster_start_time()::text";
} // namespace

void Database::applySessionSettings() {
    QStringList calls;
    SqlParams values;
    for (const auto &[name, value] : sessionSettings_) {
        const QString param = QString("s%1").arg(values.size());
        calls << QString("set_config('%1', :%2, false)").arg(QString(name).replace('\'', "''"), param);
        values.append({param, value});
    }
    calls << QLatin1String(kProgramSessionSetup);
    QSqlQuery q = runOnce("select " + calls.join(", "), values);
    if (q.next())
        serverStart_ = q.value(q.record().count() - 1).toString();
}

void Database::close() {
    db_.close();
}

bool Database::isOpen() const {
    return db_.isOpen() && !broken_;
}

void Database::reopenIfBroken() {
    if (!broken_ && db_.isOpen())
        return;
    db_.close();
    QString error;
    if (!openServer(&error))
        throw DbError(error.contains(QStringLiteral("отстал")) ? error : kNoConnectionMessage, true);
    broken_ = false;
    inTransaction_ = false;
    applySessionSettings();
}

bool Database::looksLost(const QString &text) {
    static const char *const marks[] = {"08001", "08003", "08006", "08S01", "57P01", "57P02", "57P03",
                                        "connection", "server closed", "terminating", "could not send",
                                        "no connection", "communication link",
                                        // psqlODBC's own statement-level savepoint on a dead link
                                        "internal savepoint failed"};
    for (const char *m : marks)
        if (text.contains(QLatin1String(m), Qt::CaseInsensitive))
            return true;
    if (inTransaction_)
        return false; // an aborted transaction refuses every statement: it is not a lost link
    QSqlQuery probe(db_);
    return !probe.exec("select 1");
}

namespace {
// Another workstation holds what the statement needed: its lock outlasted lock_timeout, or the two
// waited for each other. The transaction is rolled back whole.
bool looksBusy(const QString &text) {
    static const char *const marks[] = {"55P03", "40P01", "lock timeout", "deadlock detected",
                                        "could not obtain lock"};
    for (const char *m : marks)
        if (text.contains(QLatin1String(m), Qt::CaseInsensitive))
            return true;
    return false;
}

// The database refused the role of the connection what the statement needed (SQLSTATE 42501): what
// was refused, in the user's words, from the server's "permission denied for table smena".
QString refusedRightText(const QString &text) {
    static const QRegularExpression refused(
        R"((?:permission denied for|нет доступа к) (table|таблице|sequence|последовательности|schema|схеме|column|столбцу|function|функции|view|представлению) "?([\w.]+))",
        QRegularExpression::CaseInsensitiveOption);
    if (!text.contains(QLatin1String("42501")) &&
        !text.contains(QLatin1String("permission denied"), Qt::CaseInsensitive) &&
        !text.contains(QStringLiteral("нет доступа"), Qt::CaseInsensitive))
        return {};
    const QRegularExpressionMatch m = refused.match(text);
    if (!m.hasMatch())
        return QStringLiteral("действие");
    static const QHash<QString, QString> kinds{{"table", "таблица"},
                                               {"таблице", "таблица"},
                                               {"sequence", "последовательность"},
                                               {"последовательности", "последовательность"},
                                               {"schema", "схема"},
                                               {"схеме", "схема"},
                                               {"column", "столбец"},
                                               {"столбцу", "столбец"},
                                               {"function", "функция"},
                                               {"функции", "функция"},
                                               {"view", "представление"},
                                               {"представлению", "представление"}};
    return kinds.value(m.captured(1).toLower()) + ' ' + m.captured(2);
}

// A refusal of the program's own database functions ("piecework: " and its Russian text): shown as
// it stands.
QString programRefusalText(const QString &text) {
    static const QRegularExpression refusal(QStringLiteral("piecework: ([^;\\n]+)"));
    const QRegularExpressionMatch m = refusal.match(text);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}
} // namespace

void Database::fail(const QString &text, bool reading) {
    // The closed-month trigger's refusal is an answer, not a failure: shown as the database words it.
    if (text.contains(kClosedMonthMessage))
        throw DbError(kClosedMonthMessage);
    if (looksBusy(text))
        throw DbError(kRowBusyMessage);
    const QString ownRefusal = programRefusalText(text);
    if (!ownRefusal.isEmpty())
        throw DbError(ownRefusal);
    // A right the role of this connection lacks: said so, never in the driver's words; the
    // transaction is rolled back whole, so nothing partial is written.
    const QString refused = refusedRightText(text);
    if (!refused.isEmpty())
        throw DbError(QString(reading ? kReadRefusedMessage : kWriteRefusedMessage).arg(refused));
    const bool lost = looksLost(text);
    if (lost) {
        // Nothing is retried: a write may or may not have reached the server. The next statement
        // opens a fresh connection.
        broken_ = true;
        inTransaction_ = false;
        // The driver's own words are English and technical; the user needs to know what to do.
        throw DbError(reading ? kConnectionLostReadMessage : kConnectionLostWriteMessage, true);
    }
    throw DbError(text, lost);
}

bool statementOnlyReads(const QString &sql) {
    const QString s = sql.trimmed().toLower();
    if (s.contains(QLatin1String(" for update")) || s.contains(QLatin1String("nextval(")))
        return false;
    // The program's own database functions that write, called as "select f(...)": a write, run in
    // a transaction of its own and never asked again after a lost connection.
    static const QRegularExpression writingCall(
        R"(\baccounts_dep\s*\.\s*(add_account|adopt_account|set_account_\w+|raise_build_stamp)\s*\()");
    if (writingCall.match(s).hasMatch())
        return false;
    if (s.startsWith(QLatin1String("select")))
        return true;
    // A session's setting writes nothing and may be given again (a standby takes it too, where a
    // transaction's commit-fate question cannot be asked).
    if (s.startsWith(QLatin1String("set ")) && !s.startsWith(QLatin1String("set transaction")))
        return true;
    // A WITH query reads unless one of its parts writes.
    static const QRegularExpression writes(R"(\b(insert\s+into|update\s+\w|delete\s+from)\b)");
    return s.startsWith(QLatin1String("with")) && !writes.match(s).hasMatch();
}

QSqlQuery Database::run(const QString &sql, const SqlParams &params) {
    if (!inTransaction_ && !statementOnlyReads(sql))
        return runAlone(sql, params);
    // A read outside a transaction may be asked again.
    const bool retriable = !inTransaction_;
    try {
        return runOnce(sql, params);
    } catch (const DbError &e) {
        if (!e.connectionLost() || !retriable)
            throw;
    }
    // The server restarted or the link dropped: the read is simply asked again.
    try {
        return runOnce(sql, params);
    } catch (const DbError &e) {
        if (e.connectionLost())
            throw DbError(kNoConnectionMessage, true);
        throw;
    }
}

QSqlQuery Database::runAlone(const QString &sql, const SqlParams &params) {
    // Inside its own transaction a statement whose reply is lost was never committed, and the
    // commit's own loss is asked about: the user never hears "not saved" of a saved row.
    Transaction tx(*this);
    QSqlQuery q = runOnce(sql, params);
    tx.commit();
    return q;
}

QSqlQuery Database::runOnce(const QString &sql, const SqlParams &params) {
    reopenIfBroken();
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    bool ok;
    if (params.isEmpty()) {
        ok = q.exec(sql);
    } else {
        ok = q.prepare(sql);
        if (ok) {
            for (const auto &p : params)
                q.bindValue(p.first.startsWith(':') ? p.first : ':' + p.first, p.second);
            ok = q.exec();
        }
    }
    if (!ok) {
        const QString text = q.lastError().text();
        q.finish();
        fail(text);
    }
    return q;
}

void Database::checkRead(const QSqlQuery &query) {
    if (query.lastError().isValid())
        fail(query.lastError().text(), true);
}

void Database::failRead(const QString &driverText) {
    fail(driverText, true);
}

void Database::begin() {
    reopenIfBroken();
    if (!db_.transaction())
        fail(db_.lastError().text());
    inTransaction_ = true;
    transactionServerStart_ = serverStart_;
}

void Database::commit() {
    // Should the connection drop while the server commits, its answer is lost with it: the
    // transaction's id, asked first, tells afterwards whether the commit went through.
    qint64 xid = 0;
    {
        QSqlQuery q = runOnce(QStringLiteral("select txid_current()"), {});
        if (q.next())
            xid = q.value(0).toLongLong();
    }
    if (db_.commit()) {
        inTransaction_ = false;
        return;
    }
    const QString text = db_.lastError().text();
    db_.rollback();
    inTransaction_ = false;
    if (xid == 0 || text.contains(kClosedMonthMessage) || !looksLost(text))
        fail(text);
    broken_ = true;
    if (beforeFateQuestion_)
        beforeFateQuestion_();
    switch (fateOf(xid)) {
    case Fate::Committed:
        return;
    case Fate::Aborted:
        throw DbError(kConnectionLostWriteMessage, true);
    case Fate::Unknown:
        break;
    }
    throw DbError(kCommitUnknownMessage, true);
}

Database::Fate Database::fateOf(qint64 xid) {
    const QString startedUnder = transactionServerStart_.isEmpty() ? serverStart_ : transactionServerStart_;
    // The server may be restarting: asked on new connections for a few seconds (each attempt to
    // connect is itself bounded by the connection's timeout).
    QElapsedTimer clock;
    clock.start();
    for (int attempt = 0; attempt == 0 || clock.elapsed() < 5000; ++attempt) {
        if (attempt > 0)
            QThread::msleep(250);
        try {
            QSqlQuery q = runOnce(QStringLiteral("select txid_status(%1)").arg(xid), {});
            const QString status = q.next() ? q.value(0).toString() : QString();
            // A server that restarted may have handed the id to another transaction since.
            if (!startedUnder.isEmpty() && serverStart_ != startedUnder)
                return Fate::Unknown;
            if (status == QLatin1String("committed"))
                return Fate::Committed;
            if (status == QLatin1String("aborted"))
                return Fate::Aborted;
            // "in progress": the ended session has not finished rolling back yet.
        } catch (const DbError &) {
            broken_ = true;
        }
    }
    return Fate::Unknown;
}

void Database::restoreQuietly(const QString &sql) noexcept {
    if (broken_ || !db_.isOpen() || inTransaction_)
        return;
    try {
        QSqlQuery q(db_);
        if (!q.exec(sql))
            broken_ = true;
    } catch (...) {
        broken_ = true;
    }
}

void Database::rollback() noexcept {
    // A rollback that fails means the link is gone: the next statement reconnects.
    if (inTransaction_ && !db_.rollback())
        broken_ = true;
    inTransaction_ = false;
}

Transaction::Transaction(Database &db) : db_(db) {
    db_.begin();
}

Transaction::~Transaction() {
    if (!done_)
        db_.rollback();
}

void Transaction::commit() {
    done_ = true;
    db_.commit();
}
