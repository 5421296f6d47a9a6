/*
 * Keeps a read-once copy of a query's rows and lets the windows browse it without going back to
 * the server. open runs the statement through Database::run with only the parameters its text
 * names, copies every row into rows_, and raises DbError if the read was cut short instead of
 * keeping a partial list. visible_ holds indices into rows_ chosen by the client filter, and
 * current_ is an index into visible_, so record numbers are current_ + 1. applyFilter rebuilds
 * visible_ after each open, re-read or filter change and resets the current row to the first one,
 * so reopenKeepingPlace and rereadChangedRows move back to the old record number afterwards.
 */
#include "core/dataset.h"

#include "core/db_error.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlField>
#include <QSqlRecord>
#include <limits>

Dataset::Dataset(Database &db, const QString &name, QObject *parent) : QObject(parent), db_(db), name_(name) {
    setObjectName(name);
}

void Dataset::setSql(const QStringList &lines) {
    lines_ = lines;
}

// Names are compared without regard to case. An existing name keeps its place and only gets the
// new value; a new name is appended.
void Dataset::setParam(const QString &name, const QVariant &value) {
    for (auto &p : params_) {
        if (p.first.compare(name, Qt::CaseInsensitive) == 0) {
            p.second = value;
            return;
        }
    }
    params_.append({name, value});
}

QVariant Dataset::param(const QString &name) const {
    for (const auto &p : params_)
        if (p.first.compare(name, Qt::CaseInsensitive) == 0)
            return p.second;
    return {};
}

// A parameter is bound only if ":name" occurs as a whole word, compared without regard to case.
// With parameters "day" and "day_to", a text holding only ":day_to" binds just day_to, because "_"
// continues the word after ":day".
SqlParams Dataset::boundParams() const {
    // Only the parameters the statement names are bound.
    SqlParams used;
    const QString sql = sqlText();
    for (const auto &p : params_)
        if (sql.contains(QRegularExpression(":" + QRegularExpression::escape(p.first) + "\\b",
                                            QRegularExpression::CaseInsensitiveOption)))
            used.append(p);
    return used;
}

// An open dataset is not re-read here: call close() first, or reopenKeepingPlace.
void Dataset::open() {
    if (open_)
        return;
    const QString sql = sqlText();
    QSqlQuery q = db_.run(sql, boundParams());
    const QSqlRecord rec = q.record();
    fields_.clear();
    types_.clear();
    for (int i = 0; i < rec.count(); ++i) {
        // The driver cannot describe a column once the link dropped after the statement ran:
        // such a list is not shown as if the day were empty.
        if (rec.fieldName(i).isEmpty()) {
            db_.checkRead(q);
            throw DbError(kConnectionLostReadMessage, true);
        }
        fields_ << rec.fieldName(i);
        types_ << rec.field(i).metaType();
    }
    rows_.clear();
    while (q.next())
        rows_.append(readRow(q));
    // A read cut short is an error, not the end of the rows.
    db_.checkRead(q);
    // applyFilter reads only rows_, fields_ and the filter, so it runs last, after the whole list
    // is in place; it also resets the current row to the first visible one.
    open_ = true;
    applyFilter();
}

// fields_ and types_ are kept, so fieldIndex still works on a closed dataset.
void Dataset::close() {
    if (!open_ && rows_.isEmpty())
        return;
    open_ = false;
    rows_.clear();
    visible_.clear();
    current_ = -1;
    eof_ = true;
    emit rowsReset();
}

// place is 0 when there was no current row, and then nothing is moved. moveTo clamps the number,
// so if the record was 10 of 10 and only 7 rows come back, the 7th becomes current.
void Dataset::reopenKeepingPlace() {
    const int place = recNo();
    close();
    open();
    if (!isEmpty() && place >= 1)
        moveTo(place);
}

QVector<QVariant> Dataset::readRow(QSqlQuery &q) const {
    QVector<QVariant> row(fields_.size());
    for (int i = 0; i < row.size(); ++i)
        row[i] = q.value(i);
    return row;
}

void Dataset::rereadChangedRows() {
    const int idColumn = fieldIndex("id"), versionColumn = fieldIndex("row_version");
    // This shortcut needs an open dataset whose columns include both id and row_version; without
    // them the whole list is read again.
    if (!open_ || idColumn < 0 || versionColumn < 0) {
        reopenKeepingPlace();
        return;
    }
    const int place = recNo();
    const QString sql = sqlText();
    const SqlParams params = boundParams();
    // Two numbers a row, however long the list: in the statement's order.
    QVector<QPair<Id, QString>> order;
    {
        // The statement becomes a subquery, so its own parameters are bound unchanged and only two
        // columns per row come back.
        QSqlQuery q = db_.run("select listed.id, listed.row_version from (" + sql + ") listed", params);
        while (q.next())
            order.append({toId(q.value(0)), q.value(1).toString()});
        db_.checkRead(q);
    }
    // held maps each id to its index in rows_. If ids repeat in the held rows (5 rows, two with id
    // 7, give 4 entries) or in the new list, a row cannot be matched by its id, so the whole list
    // is read again.
    QHash<Id, int> held;
    for (int i = 0; i < rows_.size(); ++i)
        held.insert(toId(rows_[i][idColumn]), i);
    // A row listed twice (a record under two persons) cannot be told apart by its id.
    QSet<Id> listed;
    for (const auto &entry : order)
        listed.insert(entry.first);
    if (held.size() != rows_.size() || listed.size() != order.size()) {
        reopenKeepingPlace();
        return;
    }
    // A row is wanted when its id is not held yet or its version text differs from the held one.
    QStringList wanted;
    for (const auto &[id, version] : order) {
        const auto at = held.constFind(id);
        if (at == held.constEnd() || rows_[*at][versionColumn].toString() != version)
            wanted << QString::number(id);
    }
    QHash<Id, QVector<QVariant>> fresh;
    if (!wanted.isEmpty()) {
        SqlParams withIds = params;
        // The ids go in as one array literal such as "{3,8}", cast to bigint[] in the statement,
        // so one parameter serves any number of changed rows.
        withIds.append({"changed_ids", "{" + wanted.join(',') + "}"});
        QSqlQuery q = db_.run("select * from (" + sql +
                                  ") listed where listed.id = any(cast(:changed_ids as bigint[]))",
                              withIds);
        while (q.next()) {
            QVector<QVariant> row = readRow(q);
            fresh.insert(toId(row[idColumn]), std::move(row));
        }
        db_.checkRead(q);
    }
    QVector<QVector<QVariant>> rows;
    rows.reserve(order.size());
    // Rows are rebuilt in the order of the first read. An id missing from the second read (deleted
    // in between) is looked up among the held rows: it is kept only if the version there still
    // matches.
    for (const auto &[id, version] : order) {
        if (auto f = fresh.find(id); f != fresh.end()) {
            rows.append(std::move(*f));
            continue;
        }
        const auto at = held.constFind(id);
        if (at == held.constEnd() || rows_[*at][versionColumn].toString() != version) {
            // Changed again between the two reads: the whole list is read.
            reopenKeepingPlace();
            return;
        }
        // Each held row is moved out at most once, because the order list was checked to hold no
        // repeated ids.
        rows.append(std::move(rows_[*at]));
    }
    // Rows no longer returned by the statement are not in the order list, so they are dropped
    // here.
    rows_ = std::move(rows);
    applyFilter();
    if (!isEmpty() && place >= 1)
        moveTo(place);
}

void Dataset::setCurrent(int visibleRow) {
    current_ = visibleRow;
    emit currentChanged(visibleRow);
}

// An empty view only sets eof and leaves current_ as it is. Otherwise recNo is clamped to
// 1..recordCount: on 3 rows, moveTo(0) goes to the first row and moveTo(9) to the third.
void Dataset::moveTo(int recNo) {
    if (visible_.isEmpty()) {
        eof_ = true;
        return;
    }
    eof_ = false;
    setCurrent(std::clamp(recNo, 1, recordCount()) - 1);
}

void Dataset::next() {
    // At the last row the current row stays and only eof is set.
    if (current_ + 1 >= recordCount()) {
        eof_ = true;
        return;
    }
    setCurrent(current_ + 1);
}

void Dataset::prior() {
    // eof is cleared even when there is no earlier row to move to.
    eof_ = false;
    if (current_ > 0)
        setCurrent(current_ - 1);
}

// Searches only the visible rows and stops at the first match; null values are skipped. When both
// texts parse as numbers they are compared as numbers, so "5" finds a stored "5.00"; otherwise the
// texts are compared without regard to case.
bool Dataset::locate(const QString &field, const QVariant &value) {
    const int col = fieldIndex(field);
    if (col < 0)
        return false;
    const QString wanted = value.toString();
    bool wantedIsNumber = false;
    const double wantedNumber = wanted.toDouble(&wantedIsNumber);
    for (int i = 0; i < visible_.size(); ++i) {
        const QVariant &v = rows_[visible_[i]][col];
        if (v.isNull())
            continue;
        const QString text = v.toString();
        bool isNumber = false;
        const double number = text.toDouble(&isNumber);
        const bool same = (isNumber && wantedIsNumber) ? number == wantedNumber
                                                       : text.compare(wanted, Qt::CaseInsensitive) == 0;
        if (same) {
            eof_ = false;
            setCurrent(i);
            return true;
        }
    }
    return false;
}

int Dataset::fieldIndex(const QString &name) const {
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant Dataset::value(const QString &field) const {
    // With no current row, the result is null even for a field that does not exist; an unknown
    // field throws only when there is a row to read.
    if (current_ < 0 || current_ >= visible_.size())
        return {};
    const int col = fieldIndex(field);
    if (col < 0)
        throw DbError(QStringLiteral("%1: поле '%2' не найдено").arg(name_, field));
    return rows_[visible_[current_]][col];
}

int Dataset::asInt(const QString &field) const {
    const QVariant v = value(field);
    bool ok = false;
    // The value goes through text to double and is cut toward zero: "12.7" gives 12, and text that
    // is not a number gives 0.
    const double d = v.toString().toDouble(&ok);
    // Out of int's range is no small number: 0 rather than undefined behaviour.
    return ok && d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max() ? int(d) : 0;
}

double Dataset::asDouble(const QString &field) const {
    // Text that is not a number gives 0.
    return value(field).toString().toDouble();
}

QVariant Dataset::valueAt(int visibleRow, int column) const {
    if (visibleRow < 0 || visibleRow >= visible_.size() || column < 0 || column >= fields_.size())
        return {};
    return rows_[visible_[visibleRow]][column];
}

void Dataset::setFilter(const QString &filter) {
    // The text is stored in any case but applied only while filtering is on and the dataset is
    // open; setFiltered reapplies when switched off as well, so every row shows again.
    filter_ = filter;
    if (filtered_ && open_)
        applyFilter();
}

void Dataset::setFiltered(bool on) {
    filtered_ = on;
    if (open_)
        applyFilter();
}

// Turns a LIKE pattern into an anchored regular expression. % becomes any run of characters and _
// any one character, and everything else is escaped. Letters are compared without regard to case,
// and % may span line breaks, so "Ив%" matches "иванов".
static QRegularExpression likePattern(const QString &pattern) {
    QString re;
    for (const QChar ch : pattern) {
        if (ch == '%')
            re += ".*";
        else if (ch == '_')
            re += '.';
        else
            re += QRegularExpression::escape(QString(ch));
    }
    return QRegularExpression(QRegularExpression::anchoredPattern(re),
                              QRegularExpression::CaseInsensitiveOption |
                                  QRegularExpression::DotMatchesEverythingOption);
}

// Each condition is a field name (a prefix such as "t." is dropped), like or =, and either a
// quoted value with '' standing for a quote or a run without spaces or quotes. "t.fio like 'Ив%'
// and cex=3" gives two conditions. Anything left that is not "and" followed by another condition
// throws.
QVector<Dataset::Condition> Dataset::parseFilter() const {
    QVector<Condition> conds;
    static const QRegularExpression cond(
        R"(^\s*([A-Za-z_][A-Za-z0-9_.]*)\s*(like|=)\s*('((?:[^']|'')*)'|[^\s']+)\s*)",
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression andRe(R"(^and\s+)", QRegularExpression::CaseInsensitiveOption);
    QString rest = filter_.trimmed();
    while (!rest.isEmpty()) {
        const auto m = cond.match(rest);
        if (!m.hasMatch())
            throw DbError(QStringLiteral("%1: неверный фильтр: %2").arg(name_, filter_));
        Condition c;
        QString field = m.captured(1);
        field = field.mid(field.lastIndexOf('.') + 1);
        c.column = fieldIndex(field);
        if (c.column < 0)
            throw DbError(QStringLiteral("%1: поле '%2' не найдено").arg(name_, field));
        c.like = m.captured(2).compare("like", Qt::CaseInsensitive) == 0;
        // Group 4 is null when the value was not quoted, and then the raw run is taken. The
        // startsWith check keeps an empty quoted value '' from being taken as the two-quote text.
        c.value = m.captured(4).isNull() && !m.captured(3).startsWith('\'')
                      ? m.captured(3)
                      : m.captured(4).replace("''", "'");
        if (c.like)
            c.pattern = likePattern(c.value);
        conds << c;
        rest = rest.mid(m.capturedLength()).trimmed();
        const auto a = andRe.match(rest);
        if (a.hasMatch())
            rest = rest.mid(a.capturedLength());
        else if (!rest.isEmpty())
            throw DbError(QStringLiteral("%1: неверный фильтр: %2").arg(name_, filter_));
    }
    return conds;
}

// All conditions must hold. A null value never matches. For =, numbers are compared as numbers
// when both sides parse, otherwise as text without regard to case.
bool Dataset::matches(const QVector<QVariant> &row, const QVector<Condition> &conds) const {
    for (const Condition &c : conds) {
        const QVariant &v = row[c.column];
        if (v.isNull())
            return false;
        const QString text = v.toString();
        if (c.like) {
            if (!c.pattern.match(text).hasMatch())
                return false;
        } else {
            bool a = false, b = false;
            const double x = text.toDouble(&a), y = c.value.toDouble(&b);
            if (a && b ? x != y : text.compare(c.value, Qt::CaseInsensitive) != 0)
                return false;
        }
    }
    return true;
}

void Dataset::applyFilter() {
    visible_.clear();
    // A blank filter shows every row even while filtering is on. A malformed filter throws DbError
    // from here, out of open, setFilter or setFiltered.
    if (filtered_ && !filter_.trimmed().isEmpty()) {
        const auto conds = parseFilter();
        for (int i = 0; i < rows_.size(); ++i)
            if (matches(rows_[i], conds))
                visible_.append(i);
    } else {
        visible_.resize(rows_.size());
        for (int i = 0; i < rows_.size(); ++i)
            visible_[i] = i;
    }
    // The current row goes back to the first visible one; currentChanged is emitted only when such
    // a row exists.
    current_ = visible_.isEmpty() ? -1 : 0;
    eof_ = visible_.isEmpty();
    emit rowsReset();
    if (current_ >= 0)
        emit currentChanged(current_);
}
