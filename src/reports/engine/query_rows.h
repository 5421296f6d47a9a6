#pragma once
#include "core/block_reader.h"
#include "core/database.h"
#include "reports/engine/report_rows.h"
#include "reports/engine/statement_portions.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>

// The rows of a statement read as they come, never all held: a year's report stays small. A read
// that fails midway throws DbError: a report of the rows read so far would look complete.
// Optionally only the rows whose field equals a value (the reports' product kind).
class QueryRows : public ReportRows {
public:
    QueryRows(Database &db, const QString &sql, const SqlParams &params, const QString &onlyField = {},
              const QVariant &onlyValue = {});
    // The statement read a portion at a time (statement_portions.h), the portions one after the other.
    QueryRows(Database &db, const PortionedStatement &statement, const QString &onlyField = {},
              const QVariant &onlyValue = {});
    bool next() override;
    int fieldIndex(const QString &name) const override;
    int fieldCount() const override;
    bool numeric(int column) const override;
    QVariant current(int column) const override;
    QVariant previous(int column) const override;
    ~QueryRows() override;

    // Test seam: runs before each portion is asked for (0: the first), on the rows' connection.
    static void setBeforePortionHook(std::function<void(Database &, int)> hook);

private:
    void startPortion();
    void endSnapshot() noexcept;
    // In a catch block: the snapshot ended, the error thrown on (a lost connection as a read's).
    [[noreturn]] void endAndRethrow();

    Database &db_;
    StatementPortions portions_;
    QSqlQuery query_;
    std::unique_ptr<BlockReader> reader_; // before the query is replaced or gone
    QStringList fields_;
    QVector<bool> numeric_;
    QVector<QVariant> current_, previous_;
    int only_ = -1;
    QString onlyValue_;
    bool ownTransaction_ = false; // the snapshot's transaction, begun here
    int started_ = 0;             // portions run
};
