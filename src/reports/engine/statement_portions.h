#pragma once
// A report's statement read a portion of its leading key at a time (workers, or nomenclature
// groups, in report order): the first page waits for the first keys' rows, not for the whole
// period's, and the next portion is read while the user looks at the pages made.
//
// The keys statement gives the report's leading key in report order: its texts (the columns the
// report sorts by first) and, last, an id (a worker, a product) per row, ordered by the texts. A
// portion is a run of whole texts (a cut only where they change) with its ids as :ids
// ('{1,2,3}'). When an id has one text, the ids alone keep the portion's rows (products); when
// not (a worker's code given to two persons), the portion statement also keeps the rows whose
// first text lies from :lo_key to :hi_key (or, with :nulls=1, those without it, which sort last).
// The portions read one after the other give the whole statement's rows in its order: every row
// lies in exactly one portion, and the portions follow the order of the texts.
#include "core/database.h"

#include <QString>
#include <QStringList>
#include <QVector>

struct PortionedStatement {
    QString sql; // the whole statement, read at once when there are no keys to portion it by
    SqlParams params;
    QString keysSql;    // empty: not portioned; bound with the params its text names
    QString portionSql; // bound with the params its text names and the portion's own
    // Keys in the first portion, doubled in each next one up to the later ones' size: a small
    // first one for the first page. Each portion's statement is planned anew (over the pay lines,
    // a few milliseconds), so the later ones are large: the rows come through a cursor either way.
    int firstKeys = 8, keys = 240;
};

// The statements to run, one after the other, for a portioned statement.
class StatementPortions {
public:
    explicit StatementPortions(PortionedStatement statement);
    // Read as keys and then portions: all of them must be read in one snapshot of the database,
    // or a change committed between them is lost from the report or counted twice.
    bool portioned() const { return !s_.keysSql.isEmpty(); }
    // Reads the keys on db, before the first portion is asked for (nothing to read when the
    // statement is not portioned).
    void readKeys(Database &db);
    // The next statement and its parameters; false after the last. Without keys (or none in the
    // period) the whole statement is the one portion.
    bool next(QString &sql, SqlParams &params);

private:
    struct Key {
        QStringList texts; // a null text as a null QString
        qint64 id;
        bool null() const { return texts.value(0).isNull(); }
    };
    PortionedStatement s_;
    QVector<Key> keys_;
    bool keysRead_ = false, whole_ = false, done_ = false;
    qsizetype at_ = 0;
    int portions_ = 0;
};

// The parameters whose names the text uses (":name"): a statement is bound with those only.
SqlParams paramsUsedBy(const QString &sql, const SqlParams &params);
