/*
 * Runs a report statement in two reader threads and hands its rows to the caller through a bounded
 * queue. For a portioned statement, the first reader connects, opens a repeatable-read
 * transaction, exports its snapshot and reads the keys. After that, each reader takes the next
 * portion with a sequence number and runs it on its own connection. It then waits for turn_ to
 * reach that number before moving the rows into the queue, so portions arrive in order while the
 * next one already runs on the server. next() drains the whole queue at once and applies the
 * only-field filter. Every shared field is guarded by mutex_ and announced through changed_, and
 * the first error or a stop ends both readers.
 */
#include "reports/engine/background_rows.h"

#include "core/connection_string.h"
#include "core/db_error.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QSqlField>
#include <QSqlRecord>
#include <QThread>
#include <atomic>
#include <iterator>

namespace {
// Rows that may wait for the preview: a few portions of the preview's work.
constexpr size_t kMostQueuedRows = 4000;
// Rows a reader gathers before it takes the lock. Room is checked before a batch goes in, so the
// queue can reach 3999 + 256 = 4255 rows.
constexpr size_t kBatchRows = 256;
// Counts the connections of every BackgroundRows, so each reader and each cancel connection gets a
// name not used before in this process.
std::atomic<int> g_connections{0};

std::function<void()> &afterKeysHook() {
    static std::function<void()> hook;
    return hook;
}
} // namespace

void BackgroundRows::setAfterKeysHook(std::function<void()> hook) {
    afterKeysHook() = std::move(hook);
}

BackgroundRows::BackgroundRows(const QString &connectionString, const QString &sql, const SqlParams &params,
                               const QString &onlyField, const QVariant &onlyValue)
    : BackgroundRows(connectionString, PortionedStatement{sql, params, {}, {}}, onlyField, onlyValue) {}

BackgroundRows::BackgroundRows(const QString &connectionString, const PortionedStatement &statement,
                               const QString &onlyField, const QVariant &onlyValue)
    : connectionString_(withTransactionRollback(connectionString)), portions_(statement),
      onlyField_(onlyField), onlyValue_(onlyValue.toString()) {
    // The readers start in the body, after every member, the mutex and the flags included, has
    // been set up.
    for (int lane = 0; lane < kLanes; ++lane)
        lanes_[lane] = std::thread([this, lane] { read(lane); });
}

// stop() wakes any reader waiting on changed_ and cancels running statements, so the joins do not
// wait for a statement to finish.
BackgroundRows::~BackgroundRows() {
    stop();
    for (std::thread &lane : lanes_)
        if (lane.joinable())
            lane.join();
}

void BackgroundRows::read(int lane) {
    try {
        // A connection belongs to the thread that made it: this one is made, used and ended here,
        // once the lane has a portion to read.
        std::unique_ptr<Database> db;
        // The connection opens on first need, so a lane that never gets a portion opens none. The
        // lane's server process id is recorded for stop(); if no id comes back it stays 0 and is
        // never cancelled.
        auto connect = [&] {
            if (db)
                return;
            db = std::make_unique<Database>(QStringLiteral("report_rows_%1").arg(++g_connections));
            db->connect(connectionString_);
            QSqlQuery pid = db->run(QStringLiteral("select pg_backend_pid()"));
            const qint64 backend = pid.next() ? pid.value(0).toLongLong() : 0;
            std::lock_guard<std::mutex> lock(mutex_);
            backend_[lane] = backend;
        };
        const bool portioned = portions_.portioned();
        // The first reader holds the snapshot itself, so it never imports one.
        bool imported = lane == 0;
        if (lane == 0) {
            connect();
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // stop() may have come while connecting; leaving here skips reading the keys and
                // every portion.
                if (stop_)
                    return;
            }
            if (portioned) {
                // The keys and every portion are read in this transaction's snapshot.
                db->begin();
                db->run(QStringLiteral("set transaction isolation level repeatable read"));
                QSqlQuery standby = db->run(QStringLiteral("select pg_is_in_recovery()"));
                const bool inRecovery = standby.next() && standby.value(0).toString() == "1";
                standby.finish();
                QString exported;
                if (!inRecovery) {
                    QSqlQuery q = db->run(QStringLiteral("select pg_export_snapshot()"));
                    if (q.next())
                        exported = q.value(0).toString();
                }
                std::lock_guard<std::mutex> lock(mutex_);
                snapshot_ = exported;
                // On a standby no snapshot is exported, and oneLane_ keeps the second reader from
                // taking portions, so every portion is still read in the keys' snapshot.
                oneLane_ = exported.isEmpty();
            }
            portions_.readKeys(*db);
            if (afterKeysHook())
                afterKeysHook()();
        }
        for (;;) {
            QString sql;
            SqlParams params;
            int index = 0;
            QString snapshot;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // keysRead_ releases the other reader, which waits here until the keys are read.
                // This notify also wakes the lane whose turn began with the previous pass's
                // ++turn_.
                if (lane == 0)
                    keysRead_ = true;
                changed_.notify_all();
                changed_.wait(lock, [this] { return stop_ || keysRead_; });
                if (stop_ || (lane != 0 && oneLane_) || !portions_.next(sql, params))
                    break;
                // handedOut_ numbers the portions in the order they are taken, and that number is
                // this portion's turn for handing over rows. importsPending_ is raised under the
                // same lock, so the first reader cannot end its transaction, and with it the
                // snapshot, before this import.
                index = handedOut_++;
                if (portioned && !imported)
                    ++importsPending_;
                snapshot = snapshot_;
            }
            connect();
            if (portioned && !imported) {
                // The first reader's snapshot, taken while its transaction still holds it open.
                db->begin();
                db->run(QStringLiteral("set transaction isolation level repeatable read"));
                db->run(QStringLiteral("set transaction snapshot '%1'").arg(snapshot));
                imported = true;
                std::lock_guard<std::mutex> lock(mutex_);
                --importsPending_;
                changed_.notify_all();
            }
            // This runs outside the lock, so both readers' statements can run on the server at
            // once; only the hand-over of rows waits for the turn.
            QSqlQuery query = db->run(sql, params);
            int columns = 0;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [this, index] { return stop_ || turn_ == index; });
                // The reader returns without counting itself as finished, so done_ stays false and
                // next() reports the stop rather than an end of rows.
                if (stop_)
                    return;
                // The first portion to hand over fixes the column names and the numeric flags;
                // later portions are taken to have the same columns.
                if (!answered_) {
                    const QSqlRecord rec = query.record();
                    for (int i = 0; i < rec.count(); ++i) {
                        fields_ << rec.fieldName(i);
                        numeric_ << isNumericType(rec.field(i).metaType().id());
                    }
                    answered_ = true;
                }
                columns = int(fields_.size());
            }
            changed_.notify_all();
            // Rows go over a batch at a time: a hand-over per row cost a thread switch per row.
            BlockReader reader(*db, query);
            std::deque<QVector<QVariant>> batch;
            auto handOver = [&] {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [this] { return stop_ || queue_.size() < kMostQueuedRows; });
                if (stop_)
                    return false;
                std::move(batch.begin(), batch.end(), std::back_inserter(queue_));
                batch.clear();
                lock.unlock();
                changed_.notify_all();
                return true;
            };
            while (reader.next()) {
                QVector<QVariant> row(columns);
                for (int i = 0; i < columns; ++i)
                    row[i] = reader.value(i);
                batch.push_back(std::move(row));
                if (batch.size() >= kBatchRows && !handOver())
                    return;
            }
            if (!batch.empty() && !handOver())
                return;
            std::lock_guard<std::mutex> lock(mutex_);
            ++turn_;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        // The exported snapshot lives as long as the first reader's transaction: it waits until
        // the other reader has taken it.
        if (lane == 0)
            changed_.wait(lock, [this] { return stop_ || importsPending_ == 0; });
        // The last reader to finish marks the end. answered_ is set too, so a caller waiting for
        // columns is released even when no portion was read.
        if (--lanesRunning_ == 0)
            done_ = answered_ = true;
    } catch (const DbError &e) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the first error is kept.
        if (error_.isEmpty()) {
            error_ = e.text();
            errorLost_ = e.connectionLost();
        }
        // The other lane's rows would come after a gap: it ends too.
        done_ = answered_ = stop_ = true;
    }
    changed_.notify_all();
}

bool BackgroundRows::answered() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return answered_;
}

void BackgroundRows::throwIfFailed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // An error that comes after the columns are known is left for next(), which throws it once the
    // queued rows are used up.
    if (!error_.isEmpty() && fields_.isEmpty())
        throw DbError(error_, errorLost_);
}

void BackgroundRows::stop() {
    QVector<qint64> backends;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Statements are cancelled only while reading still runs; after done_ or an earlier stop
        // there is nothing to end.
        const bool running = !done_ && !stop_;
        stop_ = true;
        if (running)
            for (qint64 b : backend_)
                if (b > 0)
                    backends << b;
    }
    changed_.notify_all();
    // The statements may be running on the server: ended there, from a connection of the same
    // server and user, so that the readers come back at once.
    if (backends.isEmpty())
        return;
    try {
        Database cancel(QStringLiteral("report_rows_cancel_%1").arg(++g_connections));
        cancel.connect(connectionString_);
        for (qint64 backend : backends)
            cancel.run(QStringLiteral("select pg_cancel_backend(:pid)"), {{"pid", backend}});
    } catch (const DbError &) {
        // Unreachable: the readers end with their own connection's timeout.
    }
}

void BackgroundRows::waitAnswered() const {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return answered_; });
}

bool BackgroundRows::next() {
    waitAnswered();
    // The field index is looked up once, after the columns are known. A name not among them gives
    // -1, and since onlyField_ is cleared, every row is then kept.
    if (only_ < 0 && !onlyField_.isEmpty())
        only_ = fieldIndex(onlyField_), onlyField_.clear();
    // previous_ holds the last row returned, never a row the filter skipped.
    previous_ = std::move(current_);
    current_.clear();
    for (;;) {
        if (ready_.empty()) {
            // All rows waiting are taken at once, and the readers may go on at once.
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return !queue_.empty() || done_ || stop_; });
            if (queue_.empty()) {
                if (!error_.isEmpty())
                    throw DbError(error_, errorLost_);
                // Stopped before the end: never the end of the rows.
                if (!done_)
                    throw DbError(QStringLiteral("Подготовка отчета остановлена."));
                return false;
            }
            // Swapping leaves the queue empty, so the notify lets readers waiting for room go on.
            std::swap(ready_, queue_);
            lock.unlock();
            changed_.notify_all();
        }
        QVector<QVariant> row = std::move(ready_.front());
        ready_.pop_front();
        if (only_ >= 0 && !sameValue(row.value(only_).toString(), onlyValue_))
            continue;
        current_ = std::move(row);
        return true;
    }
}

int BackgroundRows::fieldIndex(const QString &name) const {
    waitAnswered();
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}
int BackgroundRows::fieldCount() const {
    waitAnswered();
    return int(fields_.size());
}
bool BackgroundRows::numeric(int column) const {
    waitAnswered();
    return numeric_.value(column);
}
QVariant BackgroundRows::current(int column) const {
    return current_.value(column);
}
QVariant BackgroundRows::previous(int column) const {
    return previous_.value(column);
}

bool waitForStatement(BackgroundRows &rows, const QString &title) {
    // Polls every 5 ms for up to 300 ms before any window appears.
    QElapsedTimer clock;
    clock.start();
    // A quick statement shows nothing.
    while (!rows.answered() && clock.elapsed() < 300)
        QThread::msleep(5);
    if (rows.answered())
        return true;
    // A range of 0 to 0 makes the dialog a busy indicator. Events are processed between checks so
    // the window repaints and its button responds.
    QProgressDialog progress(QStringLiteral("Отчет формируется: база данных выполняет запрос…"),
                             QStringLiteral("Остановить"), 0, 0, QApplication::activeWindow());
    progress.setObjectName("StatementProgress");
    progress.setWindowTitle(title.trimmed().isEmpty() ? QStringLiteral("Отчет") : title.trimmed());
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    progress.show();
    while (!rows.answered() && !progress.wasCanceled()) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    // If the statement answered at the same moment as the cancel, the cancel is ignored and the
    // rows are used.
    if (progress.wasCanceled() && !rows.answered()) {
        rows.stop();
        return false;
    }
    return true;
}
