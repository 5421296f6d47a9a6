#include "reports/engine/query_rows.h"

#include "core/db_error.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

namespace {
std::function<void(Database &, int)> g_beforePortion;

} // namespace

void QueryRows::endAndRethrow() {
    endSnapshot();
    try {
        throw;
    } catch (const DbError &e) {
        // A report only reads: a lost connection cost it the rest of its rows, never a change.
        if (e.connectionLost() && e.text() == kConnectionLostWriteMessage)
            throw DbError(kConnectionLostReadMessage, true);
        throw;
    }
}

QueryRows::QueryRows(Database &db, const QString &sql, const SqlParams &params, const QString &onlyField,
                     const QVariant &onlyValue)
    : QueryRows(db, PortionedStatement{sql, params, {}, {}}, onlyField, onlyValue) {}

QueryRows::QueryRows(Database &db, const PortionedStatement &statement, const QString &onlyField,
                     const QVariant &onlyValue)
    : db_(db), portions_(statement), onlyValue_(onlyValue.toString()) {
    // The keys and every portion in one snapshot (a transaction of repeatable read).
    // Set for the session around the transaction: the driver may run each statement in a
    // savepoint, where a transaction's own level cannot be set.
    try {
        if (portions_.portioned() && !db_.inTransaction()) {
            db_.run(QStringLiteral("set default_transaction_isolation = 'repeatable read'"));
            ownTransaction_ = true;
            db_.begin();
        }
        portions_.readKeys(db_);
        startPortion();
    } catch (...) {
        // No destructor runs for a constructor that throws: the session must not stay in the
        // snapshot (the next report would read the old data, and the idle timeout would end it).
        endAndRethrow();
    }
    const QSqlRecord rec = query_.record();
    for (int i = 0; i < rec.count(); ++i) {
        fields_ << rec.fieldName(i);
        numeric_ << isNumericType(rec.field(i).metaType().id());
    }
    if (!onlyField.isEmpty())
        only_ = fieldIndex(onlyField);
}

void QueryRows::setBeforePortionHook(std::function<void(Database &, int)> hook) {
    g_beforePortion = std::move(hook);
}

void QueryRows::startPortion() {
    QString sql;
    SqlParams params;
    reader_.reset();
    query_.finish();
    // After the last portion no reader is left: the rows have ended.
    if (!portions_.next(sql, params)) {
        endSnapshot();
        return;
    }
    if (g_beforePortion)
        g_beforePortion(db_, started_);
    ++started_;
    query_ = db_.run(sql, params);
    reader_ = std::make_unique<BlockReader>(db_, query_);
}

QueryRows::~QueryRows() {
    reader_.reset();
    query_.finish();
    endSnapshot();
}

void QueryRows::endSnapshot() noexcept {
    // Also on the way out of an error (a lost connection): nothing here throws or reconnects.
    if (ownTransaction_) {
        ownTransaction_ = false;
        reader_.reset();
        query_.finish();
        db_.rollback(); // it only read
        db_.restoreQuietly(QStringLiteral("set default_transaction_isolation = 'read committed'"));
    }
}

bool QueryRows::next() {
    previous_ = std::move(current_);
    current_.clear();
    while (reader_) {
        bool more = false;
        try {
            more = reader_->next();
            if (!more)
                startPortion();
        } catch (...) {
            // The report ends here: its snapshot must not wait for the preview to close.
            endAndRethrow();
        }
        if (!more)
            continue;
        if (only_ >= 0 && !sameValue(reader_->value(only_).toString(), onlyValue_))
            continue;
        current_.resize(fields_.size());
        for (int i = 0; i < fields_.size(); ++i)
            current_[i] = reader_->value(i);
        return true;
    }
    return false;
}
int QueryRows::fieldIndex(const QString &name) const {
    return fieldIndexIn(fields_, name);
}
int QueryRows::fieldCount() const {
    return int(fields_.size());
}
bool QueryRows::numeric(int column) const {
    return numeric_.value(column);
}
QVariant QueryRows::current(int column) const {
    return current_.value(column);
}
QVariant QueryRows::previous(int column) const {
    return previous_.value(column);
}
