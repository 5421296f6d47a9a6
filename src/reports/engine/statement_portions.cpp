#include "reports/engine/statement_portions.h"

#include <QRegularExpression>
#include <QStringList>

SqlParams paramsUsedBy(const QString &sql, const SqlParams &params) {
    SqlParams used;
    for (const auto &p : params) {
        const QString name = p.first.startsWith(':') ? p.first.mid(1) : p.first;
        const QRegularExpression placeholder(":" + QRegularExpression::escape(name) + "(?![A-Za-z0-9_])");
        if (sql.contains(placeholder))
            used << p;
    }
    return used;
}

StatementPortions::StatementPortions(PortionedStatement statement) : s_(std::move(statement)) {
    whole_ = s_.keysSql.isEmpty();
}

void StatementPortions::readKeys(Database &db) {
    if (!whole_ && !keysRead_) {
        keysRead_ = true;
        QSqlQuery q = db.run(s_.keysSql, paramsUsedBy(s_.keysSql, s_.params));
        while (q.next())
            keys_.append({q.value(0).toString(), q.value(0).isNull(), q.value(1).toLongLong()});
        db.checkRead(q);
        // No keys: the whole statement answers at once, with its columns, for a report of no rows.
        whole_ = keys_.isEmpty();
    }
}

bool StatementPortions::next(QString &sql, SqlParams &params) {
    if (done_)
        return false;
    if (whole_) {
        done_ = true;
        sql = s_.sql;
        params = paramsUsedBy(s_.sql, s_.params);
        return true;
    }
    if (at_ >= keys_.size()) {
        done_ = true;
        return false;
    }
    // A run of whole texts (namesakes stay together), cut where the text changes.
    const qsizetype wanted = portions_++ == 0 ? s_.firstKeys : s_.keys;
    const qsizetype first = at_;
    qsizetype end = first + 1;
    const Key &lead = keys_[first];
    while (end < keys_.size()) {
        const Key &k = keys_[end];
        const bool sameText = k.null == keys_[end - 1].null && k.text == keys_[end - 1].text;
        // Texts without a value are a portion of their own, after all others.
        if (k.null != lead.null || (!sameText && end - first >= wanted))
            break;
        ++end;
    }
    at_ = end;
    QStringList ids;
    for (qsizetype i = first; i < end; ++i)
        ids << QString::number(keys_[i].id);
    SqlParams portion = s_.params;
    portion << QPair<QString, QVariant>{"lo_key", lead.null ? QString() : lead.text}
            << QPair<QString, QVariant>{"hi_key", keys_[end - 1].null ? QString() : keys_[end - 1].text}
            << QPair<QString, QVariant>{"nulls", lead.null ? 1 : 0}
            << QPair<QString, QVariant>{"ids", "{" + ids.join(',') + "}"};
    sql = s_.portionSql;
    params = paramsUsedBy(s_.portionSql, portion);
    return true;
}
