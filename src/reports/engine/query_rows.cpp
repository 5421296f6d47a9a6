#include "reports/engine/query_rows.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

QueryRows::QueryRows(Database &db, const QString &sql, const SqlParams &params, const QString &onlyField,
                     const QVariant &onlyValue)
    : QueryRows(db, PortionedStatement{sql, params, {}, {}}, onlyField, onlyValue) {}

QueryRows::QueryRows(Database &db, const PortionedStatement &statement, const QString &onlyField,
                     const QVariant &onlyValue)
    : db_(db), portions_(statement), onlyValue_(onlyValue.toString()) {
    // The keys and every portion in one snapshot (a transaction of repeatable read).
    // Set for the session around the transaction: the driver may run each statement in a
    // savepoint, where a transaction's own level cannot be set.
    if (portions_.portioned() && !db_.inTransaction()) {
        db_.run(QStringLiteral("set default_transaction_isolation = 'repeatable read'"));
        db_.begin();
        ownTransaction_ = true;
    }
    portions_.readKeys(db_);
    startPortion();
    const QSqlRecord rec = query_.record();
    for (int i = 0; i < rec.count(); ++i) {
        fields_ << rec.fieldName(i);
        numeric_ << isNumericType(rec.field(i).metaType().id());
    }
    if (!onlyField.isEmpty())
        only_ = fieldIndex(onlyField);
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
    query_ = db_.run(sql, params);
    reader_ = std::make_unique<BlockReader>(db_, query_);
}

QueryRows::~QueryRows() {
    reader_.reset();
    query_.finish();
    endSnapshot();
}

void QueryRows::endSnapshot() {
    if (ownTransaction_) {
        ownTransaction_ = false;
        db_.rollback(); // it only read
        db_.run(QStringLiteral("set default_transaction_isolation = 'read committed'"));
    }
}

bool QueryRows::next() {
    previous_ = std::move(current_);
    current_.clear();
    while (reader_) {
        if (!reader_->next()) {
            startPortion();
            continue;
        }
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
