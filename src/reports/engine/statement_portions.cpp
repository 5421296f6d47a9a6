#include "reports/engine/statement_portions.h"

#include <QRegularExpression>
#include <QSqlRecord>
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
        const int columns = q.record().count();
        while (q.next()) {
            Key k;
            for (int c = 0; c + 1 < columns; ++c)
                k.texts << (q.value(c).isNull() ? QString() : q.value(c).toString());
            k.id = q.value(columns - 1).toLongLong();
            keys_.append(k);
        }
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
    // A run of whole texts (namesakes stay together), cut where the texts change, its size growing from the
    // first portion's size to the later ones': the second portion may still be needed for the first page, and
    // is then read at once as well.
    const qsizetype wanted =
        std::min<qsizetype>(s_.keys, qsizetype(s_.firstKeys) << std::min(portions_++, 20));
    const qsizetype first = at_;
    qsizetype end = first + 1;
    const Key &lead = keys_[first];
    auto same = [](const QStringList &a, const QStringList &b) {
        for (qsizetype i = 0; i < a.size(); ++i)
            if (a[i].isNull() != b.value(i).isNull() || a[i] != b.value(i))
                return false;
        return a.size() == b.size();
    };
    while (end < keys_.size()) {
        const Key &k = keys_[end];
        // Keys without a first text are a portion of their own, after all others.
        if (k.null() != lead.null() || (!same(k.texts, keys_[end - 1].texts) && end - first >= wanted))
            break;
        ++end;
    }
    at_ = end;
    QStringList ids;
    for (qsizetype i = first; i < end; ++i)
        ids << QString::number(keys_[i].id);
    SqlParams portion = s_.params;
    portion << QPair<QString, QVariant>{"lo_key", lead.texts.value(0)}
            << QPair<QString, QVariant>{"hi_key", keys_[end - 1].texts.value(0)}
            << QPair<QString, QVariant>{"nulls", lead.null() ? 1 : 0}
            << QPair<QString, QVariant>{"ids", "{" + ids.join(',') + "}"};
    sql = s_.portionSql;
    params = paramsUsedBy(s_.portionSql, portion);
    return true;
}
