#include "core/database.h"

#include "core/connection_string.h"
#include "core/odbc_driver_logs.h"
#include "core/seen_servers.h"

#include <mutex>

#include "core/db_error.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlResult>
#include <QThread>
#include <sql.h>
#include <sqlext.h>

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
    bool fenced = false;
    if (!openServer(&error, &fenced))
        throw DbError(error, true);
    applySessionSettings();
}

namespace {
std::mutex g_fenceMutex;
// The servers passed over or refused as former primaries, for the start-up's message; once the
// program runs, said at once through the notice instead.
QStringList g_staleServers;
std::function<void(const QStringList &)> g_staleNotice;

QString staleServerMessage(const QString &server) {
    return QStringLiteral("Сервер %1 отстал: это прежний основной сервер. Обратитесь к администратору.")
        .arg(server);
}

QString twoPrimariesMessage(const QStringList &servers) {
    return QStringLiteral("Изменения принимают сразу несколько серверов с одной историей (%1): какой из них "
                          "основной, рабочее место определить не может. Запись остановлена: администратор "
                          "должен остановить лишний сервер.")
        .arg(servers.join(QStringLiteral(", ")));
}

// What a writable server says of itself: its cluster, its history, and when it started (two
// names of one server, "127.0.0.1" and "localhost", are one server, not two primaries).
struct Writable {
    int index; // in the list
    QString name, systemId, started;
    int timeline;
    bool sameServer(const Writable &o) const {
        return systemId == o.systemId && started == o.started && timeline == o.timeline;
    }
};

bool askWritable(QSqlDatabase &db, Writable &w) {
    QSqlQuery q(db);
    if (!q.exec(
            QStringLiteral("select pg_is_in_recovery(), case when pg_is_in_recovery() then 0 else ('x' || "
                           "substr(pg_walfile_name(pg_current_wal_lsn()), 1, 8))::bit(32)::int end, "
                           "pg_postmaster_start_time()::text")) ||
        !q.next() || q.value(0).toString() == "1" || q.value(0).toString() == "true")
        return false;
    w.timeline = q.value(1).toInt();
    w.started = q.value(2).toString();
    q.finish();
    // A company's server may keep its control data from ordinary accounts: then not known.
    QSqlQuery id(db);
    if (id.exec(QStringLiteral("select system_identifier::text from pg_control_system()")) && id.next())
        w.systemId = id.value(0).toString();
    return true;
}
} // namespace

QStringList Database::takeStaleServerWarnings() {
    std::lock_guard<std::mutex> lock(g_fenceMutex);
    QStringList out;
    std::swap(out, g_staleServers);
    return out;
}

void Database::setStaleServerNotice(std::function<void(const QStringList &)> notice) {
    std::lock_guard<std::mutex> lock(g_fenceMutex);
    g_staleNotice = std::move(notice);
}

bool Database::openServer(QString *error, bool *fenced) {
    *fenced = false;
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
    QList<Writable> writable;
    QString lastError;
    int openOn = -1; // the server db_ is still open on
    for (int i = 0; i < servers.size(); ++i) {
        db_.close();
        openOn = -1;
        db_.setDatabaseName(servers[i].first);
        if (!db_.open()) {
            lastError = db_.lastError().text();
            continue;
        }
        Writable w{i, servers[i].second, {}, {}, 0};
        if (askWritable(db_, w)) {
            openOn = i;
            bool known = false;
            for (const Writable &seen : writable)
                known = known || seen.sameServer(w);
            if (!known)
                writable.append(w);
        }
    }
    if (writable.isEmpty()) {
        db_.close();
        *error =
            lastError.isEmpty() ? QStringLiteral("Ни один из серверов не принимает изменений.") : lastError;
        return false;
    }
    const QString database = connectionDatabase(connectionString_);
    const SeenServer seen = seenServer(database);
    QStringList passedOver;
    QList<Writable> current;
    for (const Writable &w : writable) {
        // Another cluster than the one this workstation worked with, or a history it has seen
        // superseded: a former primary.
        const bool otherCluster =
            !seen.systemId.isEmpty() && !w.systemId.isEmpty() && w.systemId != seen.systemId;
        if (otherCluster || w.timeline < seen.timeline)
            passedOver << staleServerMessage(w.name);
        else
            current.append(w);
    }
    int newest = -1;
    for (int i = 0; i < current.size(); ++i)
        if (newest < 0 || current[i].timeline > current[newest].timeline)
            newest = i;
    QStringList atNewest;
    for (const Writable &w : current)
        if (w.timeline == current.value(newest).timeline)
            atNewest << w.name;
        else
            passedOver << staleServerMessage(w.name);
    if (newest < 0)
        *error = passedOver.first();
    else if (atNewest.size() > 1)
        *error = twoPrimariesMessage(atNewest);
    std::function<void(const QStringList &)> notice;
    {
        std::lock_guard<std::mutex> lock(g_fenceMutex);
        notice = g_staleNotice;
        if (!notice || !error->isEmpty())
            g_staleServers << passedOver;
        if (!error->isEmpty() && !passedOver.contains(*error))
            g_staleServers << *error;
    }
    if (!error->isEmpty()) {
        db_.close();
        *fenced = true;
        return false;
    }
    const Writable &chosen = current[newest];
    rememberServer(database, {chosen.systemId.isEmpty() ? seen.systemId : chosen.systemId, chosen.timeline});
    if (notice && !passedOver.isEmpty())
        notice(passedOver);
    if (openOn == chosen.index)
        return true;
    db_.close();
    db_.setDatabaseName(servers[chosen.index].first);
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
// before 11 have no such setting). The reports group a year's pay lines by worker and month: with
// the server's default 4 MB a sort of them spills to disk where 16 MB hashes them in memory (a
// server that gives sessions more keeps it).
const char *const kProgramSessionSetup =
    "set_config('datestyle', 'ISO, DMY', false), set_config('lock_timeout', '10s', false), "
    "case when pg_size_bytes(current_setting('work_mem')) < 16 * 1024 * 1024 then "
    "set_config('work_mem', '16MB', false) end, "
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
    bool fenced = false;
    if (!openServer(&error, &fenced))
        throw DbError(fenced ? error : kNoConnectionMessage, true);
    broken_ = false;
    inTransaction_ = false;
    applySessionSettings();
}

namespace {
// A code that tells nothing of the failure: none, or the driver's general error (ODBC 3's HY000,
// ODBC 2's S1000). Its words then tell.
bool generalState(const QString &state) {
    return state.isEmpty() || state.startsWith(QLatin1String("HY")) || state.startsWith(QLatin1String("S1"));
}

} // namespace

bool Database::looksLost(const QString &text, const QString &state) {
    if (state.startsWith(QLatin1String("08")) || state.startsWith(QLatin1String("57P0")))
        return true;
    // Any other code of the server is its answer over a working link; the driver's own failures
    // of the link (general codes, HY000 or ODBC 2's S1000, or none) come with its words.
    if (!generalState(state))
        return false;
    static const char *const marks[] = {"connection", "server closed", "terminating", "could not send",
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
// The SQLSTATE of a handle's first diagnostic record (the server's own code of a failure), read
// where Qt's driver leaves it: Qt keeps the message only.
QString diagnosticState(SQLSMALLINT type, const QVariant &handle) {
    if (!handle.isValid() || !handle.constData())
        return {};
    SQLHANDLE h = *static_cast<SQLHANDLE const *>(handle.constData());
    if (!h)
        return {};
    SQLWCHAR state[6] = {}, text[2] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRecW(type, h, 1, state, &native, text, 2, &length)))
        return {};
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(state));
}

QString stateOf(const QSqlQuery &q) {
    return q.result() ? diagnosticState(SQL_HANDLE_STMT, q.result()->handle()) : QString();
}

QString stateOf(const QSqlDatabase &db) {
    return db.driver() ? diagnosticState(SQL_HANDLE_DBC, db.driver()->handle()) : QString();
}

// Another workstation holds what the statement needed: its lock outlasted lock_timeout, or the two
// waited for each other. The transaction is rolled back whole.
bool looksBusy(const QString &text, const QString &state) {
    if (state == QLatin1String("55P03") || state == QLatin1String("40P01"))
        return true;
    if (!generalState(state))
        return false;
    // A failure without a code (the driver's own): its words.
    static const char *const marks[] = {"lock timeout", "deadlock detected", "could not obtain lock"};
    for (const char *m : marks)
        if (text.contains(QLatin1String(m), Qt::CaseInsensitive))
            return true;
    return false;
}

// The database refused the role of the connection what the statement needed (SQLSTATE 42501): what
// was refused, in the user's words, from the server's "permission denied for table smena".
QString refusedRightText(const QString &text, const QString &state) {
    static const QRegularExpression refused(
        R"((?:permission denied for|нет доступа к) (table|таблице|sequence|последовательности|schema|схеме|column|столбцу|function|функции|view|представлению) "?([\w.]+))",
        QRegularExpression::CaseInsensitiveOption);
    if (state != QLatin1String("42501"))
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

// The Russian text of a refusal of the program's own database functions (its message after
// "piecework: "): shown as it stands.
QString programRefusalText(const QString &text) {
    static const QRegularExpression refusal(QStringLiteral("piecework: ([^;\\n]+)"));
    const QRegularExpressionMatch m = refusal.match(text);
    return m.hasMatch() ? m.captured(1).trimmed() : text;
}
} // namespace

void Database::fail(const QString &text, const QString &state, bool reading) {
    // The program's own functions and triggers are told by their codes. The closed-month trigger's
    // refusal is an answer, not a failure: shown as the database words it.
    if (state == kClosedMonthState)
        throw DbError(kClosedMonthMessage, false, state);
    if (looksBusy(text, state))
        throw DbError(kRowBusyMessage, false, state);
    if (state.startsWith(kOwnStatePrefix))
        throw DbError(programRefusalText(text), false, state);
    // A right the role of this connection lacks: said so, never in the driver's words; the
    // transaction is rolled back whole, so nothing partial is written.
    const QString refused = refusedRightText(text, state);
    if (!refused.isEmpty())
        throw DbError(QString(reading ? kReadRefusedMessage : kWriteRefusedMessage).arg(refused), false,
                      state);
    const bool lost = looksLost(text, state);
    if (lost) {
        // Nothing is retried: a write may or may not have reached the server. The next statement
        // opens a fresh connection.
        broken_ = true;
        inTransaction_ = false;
        // The driver's own words are English and technical; the user needs to know what to do.
        throw DbError(reading ? kConnectionLostReadMessage : kConnectionLostWriteMessage, true);
    }
    throw DbError(text, lost, state);
}

bool statementOnlyReads(const QString &sql) {
    const QString s = sql.trimmed().toLower();
    if (s.contains(QLatin1String(" for update")) || s.contains(QLatin1String("nextval(")))
        return false;
    // The program's own database functions that write, called as "select f(...)": a write, run in
    // a transaction of its own and never asked again after a lost connection.
    static const QRegularExpression writingCall(
        R"(\baccounts_dep\s*\.\s*(add_account|adopt_account|set_account_\w+|raise_build_stamp|set_norm_price|decide_back_pay)\s*\()");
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
        const QString text = q.lastError().text(), state = stateOf(q);
        q.finish();
        fail(text, state);
    }
    return q;
}

void Database::checkRead(const QSqlQuery &query) {
    if (query.lastError().isValid())
        fail(query.lastError().text(), stateOf(query), true);
}

void Database::failRead(const QString &driverText, const QString &state) {
    fail(driverText, state, true);
}

void Database::begin() {
    reopenIfBroken();
    if (!db_.transaction())
        fail(db_.lastError().text(), stateOf(db_));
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
    const QString text = db_.lastError().text(), state = stateOf(db_);
    db_.rollback();
    inTransaction_ = false;
    if (xid == 0 || state.startsWith(kOwnStatePrefix) || !looksLost(text, state))
        fail(text, state);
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
