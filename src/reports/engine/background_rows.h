#pragma once
// A report's rows read on a connection of their own in a worker thread, so that the window stays
// alive while the server runs the statement (seconds on a big year, before the first row): the
// window can say that it works and stop it. Rows wait in a bounded queue: a year's report is never
// held whole. A statement read in portions is read by two such readers taking turns: while one
// hands over its portion's rows, the other's statement already runs on the server, so the pages
// never wait for a portion's sorting.
#include "core/database.h"
#include "reports/engine/query_rows.h"
#include "reports/engine/statement_portions.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class BackgroundRows : public ReportRows {
public:
    // connectionString: where the statement runs (the reports' server); onlyField/onlyValue keep
    // only the rows whose field has that value, as QueryRows does.
    BackgroundRows(const QString &connectionString, const QString &sql, const SqlParams &params,
                   const QString &onlyField = {}, const QVariant &onlyValue = {});
    // The statement read a portion at a time, the next portion read while the pages are made.
    BackgroundRows(const QString &connectionString, const PortionedStatement &statement,
                   const QString &onlyField = {}, const QVariant &onlyValue = {});
    ~BackgroundRows() override;
    BackgroundRows(const BackgroundRows &) = delete;
    BackgroundRows &operator=(const BackgroundRows &) = delete;

    // The statement has answered (its columns are known) or failed: rows can be asked for.
    bool answered() const;
    // Throws the statement's error when it failed before its first rows.
    void throwIfFailed() const;
    // Ends the statement on the server and the reading.
    void stop();

    // Test seam: runs on the first reader, after the keys are read and before any portion.
    static void setAfterKeysHook(std::function<void()> hook);

    bool next() override;
    int fieldIndex(const QString &name) const override;
    int fieldCount() const override;
    bool numeric(int column) const override;
    QVariant current(int column) const override;
    QVariant previous(int column) const override;

private:
    // Reader `lane` of kLanes: takes the next portion, runs it on its own connection, and hands
    // its rows over when the portions before it are through.
    void read(int lane);
    void waitAnswered() const;
    static constexpr int kLanes = 2;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<QVector<QVariant>> queue_;
    std::deque<QVector<QVariant>> ready_; // taken from the queue, read without the lock
    bool answered_ = false, done_ = false, stop_ = false;
    QString error_;
    bool errorLost_ = false;
    qint64 backend_[kLanes] = {};
    QString connectionString_;
    StatementPortions portions_;
    bool keysRead_ = false;
    int handedOut_ = 0, turn_ = 0, lanesRunning_ = kLanes;
    // One snapshot for the keys and every portion: the first reader's, exported to the others;
    // on a standby (which cannot export one) the first reader reads every portion alone.
    QString snapshot_;
    bool oneLane_ = false;
    int importsPending_ = 0;
    QStringList fields_;
    QVector<bool> numeric_;
    QVector<QVariant> current_, previous_;
    QString onlyField_, onlyValue_;
    int only_ = -1;
    std::thread lanes_[kLanes];
};

// Waits for the statement to answer; after a moment shows that the report is being made, with
// "Остановить". False when the user stopped it.
bool waitForStatement(BackgroundRows &rows, const QString &title);
