#include "timesheet/day_cells.h"

#include "core/formatting.h"
#include "ui/data_module.h"

#include <algorithm>

namespace {
// Namespace of the day cells' advisory locks (the first key of pg_advisory_xact_lock(int, int)). The
// month lock is a row lock the database's functions take: no session outside the program's writing
// groups can hold it.
constexpr int kKeyLock = 74102;

QString keyCondition(const TimesheetKey &key, const QDate &date) {
    if (key.isHousehold())
        return QString("w_id=%1 and i_type=%2 and i_night=%3 and month=%4 and year=%5")
            .arg(key.worker)
            .arg(key.type)
            .arg(key.night)
            .arg(date.month())
            .arg(date.year());
    return QString("w_id=%1 and smena=%2 and month=%3 and year=%4")
        .arg(key.worker)
        .arg(key.shift)
        .arg(date.month())
        .arg(date.year());
}

QString insertStatement(const TimesheetKey &key, const QDate &date, int total) {
    if (key.isHousehold())
        return QString(
                   "insert into accounts_dep.h_tabel(i_type, w_id, i_night, month, year, d%1) values(%2, %3, "
                   "%4, %5, %6, %7)")
            .arg(date.day())
            .arg(key.type)
            .arg(key.worker)
            .arg(key.night)
            .arg(date.month())
            .arg(date.year())
            .arg(total);
    return QString(
               "insert into accounts_dep.h_tabel(smena, w_id, month, year, d%1) values(%2, %3, %4, %5, %6)")
        .arg(date.day())
        .arg(key.shift)
        .arg(key.worker)
        .arg(date.month())
        .arg(date.year())
        .arg(total);
}

} // namespace

static QString keyText(const TimesheetKey &key, const QDate &date) {
    return QString("%1/%2/%3/%4/%5/%6")
        .arg(key.worker)
        .arg(key.shift)
        .arg(key.type)
        .arg(key.night)
        .arg(date.month())
        .arg(date.year());
}

static void lockKey(Database &db, const TimesheetKey &key, const QDate &date) {
    timesheet_locks::lockMonthShared(db, date.month(), date.year());
    db.run(QString("select pg_advisory_xact_lock(%1, hashtext(:key))").arg(kKeyLock),
           {{"key", keyText(key, date)}});
}

// A list of texts or numbers as an array parameter's text ('{a,b}'): none of them holds a comma,
// a brace, a quote or a blank.
static QString arrayText(const QStringList &items) {
    return "{" + items.join(',') + "}";
}

// The months' locks, shared, in one statement (months as year * 100 + month, in '{...}' form).
static void lockMonthsShared(Database &db, const QString &months) {
    db.run("select accounts_dep.lock_months_shared(cast(:months as integer[]))", {{"months", months}});
}

void LockDayCells(Database &db, const QList<QPair<TimesheetKey, QDate>> &cells) {
    // The months first (shared), then the keys, each in one order on every workstation, so that
    // two saves that take the same two keys never wait for each other crosswise. One statement
    // each, however many cells: an unnest is read, and its locks taken, in the array's order.
    QStringList keys, months;
    for (const auto &cell : cells) {
        keys << keyText(cell.first, cell.second);
        months << QString::number(cell.second.year() * 100 + cell.second.month());
    }
    for (QStringList *list : {&keys, &months}) {
        std::sort(list->begin(), list->end());
        list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    if (keys.isEmpty())
        return;
    lockMonthsShared(db, arrayText(months));
    db.run(
        QString("select count(pg_advisory_xact_lock(%1, hashtext(k))) from unnest(cast(:keys as text[])) k")
            .arg(kKeyLock),
        {{"keys", arrayText(keys)}});
}

void RewriteShiftDayCells(Database &db, const QList<Id> &workers, int shift, const QDate &date) {
    QStringList ids;
    for (Id w : workers)
        ids << QString::number(w);
    // Each key's row of the month takes its fresh total (the database's day_cell_hours); a key
    // without a row gets one.
    db.run(
        QString(
            "with t as (select s.w_id, coalesce(sum(s.hours),0) as total from "
            "accounts_dep.day_cell_hours(cast(:d as date), cast(:d_next as date)) s where s.smena=:s1 and "
            "s.w_id = any(cast(:w as numeric[])) group by s.w_id), "
            "u as (update accounts_dep.h_tabel h set d%1=t.total from t where h.w_id=t.w_id and "
            "h.smena=:s2 and h.month=:m1 and h.year=:y1 returning h.w_id) "
            "insert into accounts_dep.h_tabel(smena, w_id, month, year, d%1) select :s3, t.w_id, :m2, :y2, "
            "t.total from t where t.w_id not in (select w_id from u)")
            .arg(date.day()),
        {{"d", date},
         {"d_next", date.addDays(1)},
         {"s1", shift},
         {"w", arrayText(ids)},
         {"s2", shift},
         {"m1", date.month()},
         {"y1", date.year()},
         {"s3", shift},
         {"m2", date.month()},
         {"y2", date.year()}});
}

namespace {
void store(TDataModule6 &dm, const TimesheetKey &key, const QDate &date, int total, DayCellWrite how) {
    const QString where = keyCondition(key, date);
    lockKey(dm.ADO_DB, key, date);
    if (how == DayCellWrite::AfterDelete) {
        const QString value = total != 0 ? QString::number(total) : QStringLiteral("null");
        dm.H_Tabel_ins.execute(
            QString("update accounts_dep.h_tabel set d%1=%2 where %3").arg(date.day()).arg(value, where));
        return;
    }
    const int rows =
        dm.lookup("select count(w_id) as cnt from accounts_dep.h_tabel where " + where, "cnt").toInt();
    if (rows != 0)
        dm.H_Tabel_ins.execute(
            QString("update accounts_dep.h_tabel set d%1=%2 where %3").arg(date.day()).arg(total).arg(where));
    else
        dm.H_Tabel_ins.execute(insertStatement(key, date, total));
}
} // namespace

namespace timesheet_locks {
void lockMonthShared(Database &db, int month, int year) {
    lockMonthsShared(db, arrayText({QString::number(year * 100 + month)}));
}
void lockMonthExclusive(Database &db, int month, int year) {
    db.run("select accounts_dep.lock_month_exclusive(:y, :m)", {{"y", year}, {"m", month}});
}
} // namespace timesheet_locks

// A key's hours of a date, as the database's day_cell_hours sums them for the trigger and the
// rebuilds.
static int cellHours(TDataModule6 &dm, Id worker, const QString &keyCondition, const QDate &date) {
    QSqlQuery q =
        dm.ADO_DB.run("select coalesce(sum(c.hours),0) from accounts_dep.day_cell_hours(cast(:d1 as "
                      "date), cast(:d2 as date), cast(:w as bigint)) c where " +
                          keyCondition,
                      {{"d1", date}, {"d2", date.addDays(1)}, {"w", QVariant::fromValue<qint64>(worker)}});
    return q.next() ? q.value(0).toInt() : 0;
}

int shiftDayTotal(TDataModule6 &dm, Id worker, int shift, const QDate &date) {
    return cellHours(dm, worker, QString("c.smena=%1").arg(shift), date);
}

int householdDayTotal(TDataModule6 &dm, Id worker, int type, int night, const QDate &date) {
    return cellHours(dm, worker, QString("c.smena=0 and c.i_type=%1 and c.i_night=%2").arg(type).arg(night),
                     date);
}

int dayTotal(TDataModule6 &dm, const TimesheetKey &key, const QDate &date) {
    return key.isHousehold() ? householdDayTotal(dm, key.worker, key.type, key.night, date)
                             : shiftDayTotal(dm, key.worker, key.shift, date);
}

// Runs work inside the caller's transaction, or in one of its own: the key locks last until its end.
template <class F> void inTransaction(Database &db, F work) {
    if (db.inTransaction()) {
        work();
        return;
    }
    Transaction tx(db);
    work();
    tx.commit();
}

void StoreDayHours(TDataModule6 &dm, const TimesheetKey &key, const QDate &date, int total,
                   DayCellWrite how) {
    inTransaction(dm.ADO_DB, [&] { store(dm, key, date, total, how); });
}

void RewriteDayCell(TDataModule6 &dm, const TimesheetKey &key, const QDate &date, DayCellWrite how) {
    inTransaction(dm.ADO_DB, [&] {
        // Locked before summing, so that the total written is the one the key holds (advisory
        // locks of one session nest: store takes it again).
        lockKey(dm.ADO_DB, key, date);
        store(dm, key, date, dayTotal(dm, key, date), how);
    });
}
