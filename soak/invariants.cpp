/*
 * Checks, after a soak load run, that the database stayed consistent; each check returns an
 * Invariant whose violations are readable lines. keepStartingRows must run before the load: it
 * snapshots every smena and fatigue row as JSON, and rowsFollowTheirHistory later replays
 * change_history over that snapshot. historyMatchesSaves pairs each workstation's logged actions
 * with its history entries in order. The other checks look for leftover sessions and locks,
 * compare day cells with a rebuild, confirm a closed month stayed still, and look for duplicate
 * shift records. Helper tables live in the public schema and are dropped and remade on each call.
 */
#include "invariants.h"

#include "core/roles.h"
#include "timesheet/month_rebuild.h"
#include "ui/data_module.h"

#include <QHash>
#include <QJsonDocument>
#include <QSqlQuery>
#include <cmath>

namespace soak {

namespace {

// A null column, such as before for an insert or after for a delete, becomes an empty object. It
// then compares equal to a row that is missing from a QHash lookup.
QJsonObject jsonRow(const QVariant &text) {
    return text.isNull() ? QJsonObject() : QJsonDocument::fromJson(text.toString().toUtf8()).object();
}

QString plain(const QJsonValue &v) {
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    return v.toString().trimmed();
}

// Values as the list showed them (text) and as the history keeps them (JSON): numbers compare as
// numbers, the rest as trimmed text.
bool sameValue(const QJsonValue &a, const QJsonValue &b) {
    // Null and undefined count as the same absence, so a key missing from the history row equals a
    // null shown in the list. Absence never equals a value.
    if (a.isNull() || a.isUndefined() || b.isNull() || b.isUndefined())
        return (a.isNull() || a.isUndefined()) && (b.isNull() || b.isUndefined());
    bool okA = false, okB = false;
    // The text "12" and the number 12.0 both parse to 12 and match. " ab " and "ab" fail to parse
    // and match as trimmed text. A number against non-numeric text falls to the text comparison.
    const double x = plain(a).toDouble(&okA), y = plain(b).toDouble(&okB);
    if (okA && okB)
        return std::fabs(x - y) < 1e-9;
    return plain(a) == plain(b);
}

// The fields of `expected` whose values differ in `row`, as "field: expected → found".
QStringList differences(const QJsonObject &expected, const QJsonObject &row) {
    QStringList out;
    // Only the keys of expected are compared; any further fields in row are ignored. A field
    // expected as 12 and found as 10 gives "name: 12 → 10".
    for (auto it = expected.begin(); it != expected.end(); ++it)
        if (!sameValue(it.value(), row.value(it.key())))
            out << QString("%1: %2 → %3").arg(it.key(), plain(it.value()), plain(row.value(it.key())));
    return out;
}

// One change_history row: the table and record it touched, who wrote it (login role, workstation
// name, database user), the record's date, and the row before and after as JSON. matched is set
// while historyMatchesSaves pairs entries with actions.
struct HistoryEntry {
    qint64 id = 0;
    QString table, action, role, workstation;
    qint64 recordId = 0;
    QString dbUser;
    QDate recordDate;
    QJsonObject before, after;
    bool matched = false;
};

QList<HistoryEntry> historySince(TDataModule6 &dm, qint64 start) {
    // Only entries newer than start are read, in id order; the pairing below takes that order as
    // the order of the writes.
    QSqlQuery q = dm.ADO_DB.run(
        QString(
            "select id, table_name, action, coalesce(login_role, ''), coalesce(workstation, ''), record_id, "
            "record_date, before::text, after::text, db_user from accounts_dep.change_history where id > %1 "
            // Closing and opening months are checked by their own invariant.
            "and table_name <> 'closed_month' order by id")
            .arg(start));
    QList<HistoryEntry> list;
    // The struct's field order differs from the column order: db_user (column 9) fills dbUser
    // before record_date, before and after (columns 6 to 8).
    while (q.next())
        list.append({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
                     q.value(3).toString(), q.value(4).toString(), q.value(5).toLongLong(),
                     q.value(9).toString(), q.value(6).toDate(), jsonRow(q.value(7)), jsonRow(q.value(8))});
    dm.ADO_DB.checkRead(q);
    return list;
}

QString tableOf(const Action &a) {
    // Operations named "shift." write smena; every other operation is taken to write fatigue.
    return a.op.startsWith(QLatin1String("shift.")) ? QStringLiteral("smena") : QStringLiteral("fatigue");
}

bool actionFits(const Action &a, const HistoryEntry &e) {
    if (e.table != tableOf(a))
        return false;
    // An added row's id is not compared. An insert is recognised by content instead: every value
    // the action wrote must appear in the entry's after.
    if (a.op.endsWith(QLatin1String(".add")))
        return e.action == QLatin1String("insert") && differences(a.wrote, e.after).isEmpty();
    // Changes, deletes and all other operations must name the same record id.
    if (e.recordId != a.id)
        return false;
    if (a.op.endsWith(QLatin1String(".change")))
        return e.action == QLatin1String("update");
    if (a.op.endsWith(QLatin1String(".delete")))
        return e.action == QLatin1String("delete");
    // Any other operation on the right record matches an accept or an unaccept entry.
    return e.action == QLatin1String("accept") || e.action == QLatin1String("unaccept");
}

// An average-piece entry priced again: only its price changed.
bool isRepricing(const HistoryEntry &e) {
    // Only fatigue updates with that id_o in after go on to the comparison. There, before and
    // after must be equal once price is removed from both, so any other changed field makes it an
    // ordinary update.
    if (e.table != QLatin1String("fatigue") || e.action != QLatin1String("update") ||
        e.after.value("id_o").toInt() != 7778)
        return false;
    QJsonObject b = e.before, a = e.after;
    b.remove("price");
    a.remove("price");
    return a == b;
}

QString describe(const Action &a) {
    // Workstation 3, sequence 12 and "shift.change" on id 40 give "ws-03 #12 shift.change of 40".
    // An id of 0 drops the " of" part.
    return QString("ws-%1 #%2 %3%4")
        .arg(a.workstation, 2, 10, QLatin1Char('0'))
        .arg(a.seq)
        .arg(a.op, a.id ? QString(" of %1").arg(a.id) : QString());
}

QString describe(const HistoryEntry &e) {
    return QString("history entry %1 (%2 %3 of %4 %5 by %6)")
        .arg(e.id)
        .arg(e.action, e.table)
        .arg(e.recordId)
        .arg(e.recordDate.toString("dd.MM.yyyy"), e.workstation);
}

// Each result row becomes one string of its first columns joined by spaces. The caller passes the
// column count because the query is not inspected.
QStringList rowsOf(QSqlQuery q, int columns) {
    QStringList rows;
    while (q.next()) {
        QStringList cells;
        for (int c = 0; c < columns; ++c)
            cells << q.value(c).toString();
        rows << cells.join(' ');
    }
    return rows;
}

} // namespace

void keepStartingRows(TDataModule6 &dm) {
    // Dropping first lets the snapshot be taken again for a new run. rowsFollowTheirHistory reads
    // this table as the starting state, so it must be filled before the load.
    dm.ADO_DB.run("drop table if exists public.soak_starting_rows");
    // to_jsonb of the whole row gives the same JSON shape that rowsFollowTheirHistory builds for
    // the current rows.
    dm.ADO_DB.run(
        "create table public.soak_starting_rows as select 'smena'::text tbl, id, to_jsonb(s) r from "
        "accounts_dep.smena s union all select 'fatigue', id, to_jsonb(f) from accounts_dep.fatigue f");
}

Invariant nothingLeftBehind(TDataModule6 &dm) {
    Invariant inv{"nothing left behind (transactions, locks)", {}};
    // Any other session on this database is reported if it is not idle, has a transaction start or
    // holds a transaction id. The report gives its name, pid, state and transaction start, with
    // '-' when there is none.
    for (const QString &s : rowsOf(
             dm.ADO_DB.run("select application_name, pid, state, coalesce(xact_start::text, '-') from "
                           "pg_stat_activity where datname = current_database() and pid <> pg_backend_pid() "
                           "and (state <> 'idle' or xact_start is not null or backend_xid is not null)"),
             4))
        inv.violations << "a session is not idle: " + s;
    // Advisory locks count on any database, other locks only on this one. The left join keeps
    // locks whose process has no activity row, and names them '?'.
    for (const QString &s :
         rowsOf(dm.ADO_DB.run(
                    "select coalesce(a.application_name, '?'), l.pid, l.locktype, l.mode, l.granted from "
                    "pg_locks l left join pg_stat_activity a on a.pid = l.pid where l.pid <> "
                    "pg_backend_pid() and (l.locktype = 'advisory' or a.datname = current_database())"),
                5))
        inv.violations << "a lock is held: " + s;
    return inv;
}

Invariant dayCellsMatchRebuild(TDataModule6 &dm, const QList<QDate> &months) {
    Invariant inv{"day cells equal a rebuild of their month", {}};
    QStringList monthList, days, total;
    // Each month becomes a (month, year) pair for the row-value "in" list.
    for (const QDate &m : months)
        monthList << QString("(%1, %2)").arg(m.month()).arg(m.year());
    for (int d = 1; d <= 31; ++d) {
        days << QString("coalesce(d%1, 0) d%1").arg(d);
        total << QString("coalesce(d%1, 0)").arg(d);
    }
    // A row with no hours and a missing row are the same timesheet.
    auto normal = [&](const QString &table) {
        // Missing shift, type and night read as 0, and rows whose 31 days sum to 0 are left out,
        // so both sides list only rows with hours.
        return QString("select w_id, month, year, coalesce(smena, 0) smena, coalesce(i_type, 0) i_type, "
                       "coalesce(i_night, 0) i_night, %1 from %2 where (month, year) in (%3) and %4 <> 0")
            .arg(days.join(", "), table, monthList.join(", "), total.join(" + "));
    };
    dm.ADO_DB.run("drop table if exists public.soak_cells_before");
    // The current cells are copied to a table before the rebuild, because the rebuild rewrites
    // h_tabel and the comparison needs both states.
    dm.ADO_DB.run("create table public.soak_cells_before as " + normal("accounts_dep.h_tabel"));
    for (const QDate &m : months) {
        RebuildShiftRows(dm, m.month(), m.year(), nullptr);
        RebuildHouseholdRows(dm, m.month(), m.year(), nullptr);
    }
    const QString after = normal("accounts_dep.h_tabel");
    const QString before = "select * from public.soak_cells_before";
    // except all compares multisets, so a row present twice before and once after shows up once.
    // Each row has 37 columns: six keys and 31 days. Rows found only before are cells the run
    // left; rows found only after are what the rebuild gives instead.
    const QStringList written = rowsOf(dm.ADO_DB.run(QString("(%1) except all (%2)").arg(before, after)), 37);
    const QStringList rebuilt = rowsOf(dm.ADO_DB.run(QString("(%1) except all (%2)").arg(after, before)), 37);
    for (const QString &r : written)
        inv.violations << "the run left (w_id month year shift type night d1..d31): " + r;
    for (const QString &r : rebuilt)
        inv.violations << "a rebuild gives instead: " + r;
    return inv;
}

Invariant historyMatchesSaves(TDataModule6 &dm, const Plan &plan, const QList<QList<Action>> &logs) {
    Invariant inv{"one history entry per saved write, none for a failed one, none over a newer row", {}};
    QList<HistoryEntry> history = historySince(dm, plan.historyStart);
    QHash<QString, QList<HistoryEntry *>> byWorkstation;
    // Entries are grouped by workstation name and keep their id order. The lists hold pointers
    // into history, which is not resized afterwards, so matched flags set through them land in
    // history. Names not starting with soak-ws- are reported but still grouped.
    for (HistoryEntry &e : history) {
        if (!e.workstation.startsWith(QLatin1String("soak-ws-")))
            inv.violations << describe(e) + ": written by no workstation of the run";
        byWorkstation[e.workstation].append(&e);
    }
    for (const QList<Action> &log : logs) {
        if (log.isEmpty())
            continue;
        // The log's first action names the workstation, and the whole log is taken as that
        // workstation's.
        const int ws = log.first().workstation;
        const QList<HistoryEntry *> &entries = byWorkstation.value(workstationName(ws));
        // i is a cursor into the workstation's entries. Each action searches from it, so entries
        // pair in the order the actions happened and none is used twice.
        qsizetype i = 0;
        for (const Action &a : log) {
            // A write whose fate the program could not learn may be there or not.
            const bool unknown = a.outcome == QLatin1String("unknown");
            // Failed writes expect no entry and are skipped. Any entry they did produce stays
            // unmatched and is reported at the end.
            if (!a.saved() && !unknown)
                continue;
            if (a.op == QLatin1String("average_piece")) {
                // An average-piece action takes every consecutive repricing entry at the cursor,
                // however many there are, including none.
                while (i < entries.size() && isRepricing(*entries[i]))
                    entries[i++]->matched = true;
                continue;
            }
            if (!a.isRowWrite())
                continue;
            // Entries skipped before the fitting one are passed over for good, because the cursor
            // moves past the match. With entries A, B and C and the action fitting C, A and B end
            // unmatched.
            qsizetype j = i;
            while (j < entries.size() && !actionFits(a, *entries[j]))
                ++j;
            if (j == entries.size()) {
                // An unknown outcome with no entry is allowed.
                if (!unknown)
                    inv.violations << describe(a) + ": told saved, but the history has no such write";
                continue;
            }
            HistoryEntry &e = *entries[j];
            e.matched = true;
            i = j + 1;
            // Every workstation writes as Administrator, so any other login role is a violation.
            if (e.role != roleName(Role::Administrator))
                inv.violations << describe(e) + ": role " + e.role + ", the workstation's is " +
                                      roleName(Role::Administrator);
            // With personal accounts the database itself names the person who wrote.
            if (plan.personal && e.dbUser != workstationAccount(ws))
                inv.violations << describe(e) + ": written as " + e.dbUser +
                                      ", the workstation's account is " + workstationAccount(ws);
            // The row the action read must equal the entry's before in every field read. A
            // difference means the action overwrote a row that had changed since it was read.
            if (!a.read.isEmpty()) {
                const QStringList lost = differences(a.read, e.before);
                if (!lost.isEmpty())
                    inv.violations << describe(a) + ": saved over a row that was not the one read (" +
                                          lost.join(", ") + ")";
            }
            // Only changes are checked against after: actionFits already matched adds by their
            // after, and deletes have none.
            if (a.op.endsWith(QLatin1String(".change"))) {
                const QStringList wrong = differences(a.wrote, e.after);
                if (!wrong.isEmpty())
                    inv.violations << describe(a) + ": saved other values (" + wrong.join(", ") + ")";
            }
        }
        // Unmatched entries are reported only for workstations that have a non-empty log.
        for (const HistoryEntry *e : entries)
            if (!e->matched)
                inv.violations << describe(*e) + ": no saved write of its workstation explains it";
    }
    return inv;
}

Invariant rowsFollowTheirHistory(TDataModule6 &dm, const Plan &plan) {
    Invariant inv{"every row follows its history from the start to now", {}};
    // Keys take the form "table/id", the same form the chains below use, so one string finds a row
    // in all three maps.
    auto rows = [&](const QString &sql) {
        QHash<QString, QJsonObject> map;
        QSqlQuery q = dm.ADO_DB.run(sql);
        while (q.next())
            map.insert(q.value(0).toString() + "/" + q.value(1).toString(), jsonRow(q.value(2)));
        dm.ADO_DB.checkRead(q);
        return map;
    };
    const QHash<QString, QJsonObject> starting =
        rows("select tbl, id::bigint, r::text from public.soak_starting_rows");
    const QHash<QString, QJsonObject> now =
        rows("select 'smena', id::bigint, to_jsonb(s)::text from accounts_dep.smena s union all select "
             "'fatigue', id::bigint, to_jsonb(f)::text from accounts_dep.fatigue f");
    QHash<QString, QList<HistoryEntry>> chains;
    // Each record's entries, in id order, form its chain.
    for (const HistoryEntry &e : historySince(dm, plan.historyStart))
        chains[e.table + "/" + QString::number(e.recordId)].append(e);
    for (auto it = chains.begin(); it != chains.end(); ++it) {
        // A record the run inserted has no starting row, and the empty object equals its insert's
        // empty before. Each before must equal the previous after, and the last after must equal
        // the row now. A deleted row's empty after equals the missing current row.
        QJsonObject row = starting.value(it.key());
        for (const HistoryEntry &e : it.value()) {
            if (e.before != row)
                inv.violations << describe(e) +
                                      ": its \"before\" is not the row as the previous write left it";
            row = e.after;
        }
        if (row != now.value(it.key()))
            inv.violations << QString("%1 now differs from its last history entry").arg(it.key());
    }
    // A row without a chain must be unchanged from the start, and a starting row without a chain
    // must still exist.
    for (auto it = now.begin(); it != now.end(); ++it)
        if (!chains.contains(it.key()) && starting.value(it.key()) != it.value())
            inv.violations << QString("%1 changed without a history entry").arg(it.key());
    for (auto it = starting.begin(); it != starting.end(); ++it)
        if (!chains.contains(it.key()) && !now.contains(it.key()))
            inv.violations << QString("%1 vanished without a history entry").arg(it.key());
    return inv;
}

Invariant closedMonthUntouched(TDataModule6 &dm, const QList<Action> &closer) {
    Invariant inv{"nothing of a closed month changed while it was closed", {}};
    const Action *closed = nullptr;
    // Walks the closer's saved actions in order. A close is remembered, and the next saved reopen
    // is compared with it. A reopen with no remembered close is ignored, and a second close
    // replaces the first.
    for (const Action &a : closer) {
        if (!a.saved())
            continue;
        if (a.op == QLatin1String("month.close")) {
            closed = &a;
        } else if (a.op == QLatin1String("month.reopen") && closed) {
            if (a.extra["fingerprint"] != closed->extra["fingerprint"])
                inv.violations << "the month " + a.extra["month"].toString() +
                                      " changed between its close and its reopening";
            // The month text with "-01" appended parses in ISO form as the month's first day. That
            // gives a half-open range up to the next month's first day.
            const QDate month = QDate::fromString(a.extra["month"].toString() + "-01", Qt::ISODate);
            // History ids after the close's and up to the reopen's bound the window. closed_month
            // entries record the closing itself and are left out.
            QSqlQuery q = dm.ADO_DB.run(
                QString(
                    "select id from accounts_dep.change_history where id > %1 and id <= %2 and record_date "
                    ">= '%3' and record_date < '%4' and table_name <> 'closed_month'")
                    .arg(closed->extra["history_id"].toString(), a.extra["history_id"].toString(),
                         month.toString(Qt::ISODate), month.addMonths(1).toString(Qt::ISODate)));
            while (q.next())
                inv.violations << QString("history entry %1 was written while its month was closed")
                                      .arg(q.value(0).toLongLong());
            closed = nullptr;
        }
    }
    // A close still remembered after the walk was never followed by a reopening.
    if (closed)
        inv.violations << "the month was closed and never reopened";
    return inv;
}

Invariant noRecordTwice(TDataModule6 &dm) {
    Invariant inv{"no shift record saved twice", {}};
    // Rows are grouped by worker, product, operation, date, shift and colour. SQL groups null
    // colours together, so two uncoloured copies also count.
    for (const QString &r :
         rowsOf(dm.ADO_DB.run("select w_id, i_id, o_id, data, smena, color, count(*) from "
                              "accounts_dep.smena group by 1, 2, 3, 4, 5, 6 having count(*) > 1"),
                7))
        inv.violations << "the same record (worker product operation date shift colour count): " + r;
    return inv;
}

} // namespace soak
