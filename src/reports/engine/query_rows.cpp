#include "reports/engine/query_rows.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

QueryRows::QueryRows(Database &db, const QString &sql, const SqlParams &params, const QString &onlyField,
                     const QVariant &onlyValue)
    : db_(db), query_(db.run(sql, params)), reader_(db, query_), onlyValue_(onlyValue.toString()) {
    const QSqlRecord rec = query_.record();
    for (int i = 0; i < rec.count(); ++i) {
        fields_ << rec.fieldName(i);
        numeric_ << isNumericType(rec.field(i).metaType().id());
    }
    if (!onlyField.isEmpty())
        only_ = fieldIndex(onlyField);
}

bool QueryRows::next() {
    previous_ = std::move(current_);
    current_.clear();
    while (reader_.next()) {
        if (only_ >= 0 && !sameValue(reader_.value(only_).toString(), onlyValue_))
            continue;
        current_.resize(fields_.size());
        for (int i = 0; i < fields_.size(); ++i)
            current_[i] = reader_.value(i);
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
