/*
 * Reads, lists, saves and deletes team piece jobs in accounts_dep.brigade_job, and flips their
 * acceptance; the members live in brigade_member. Saving and deleting each run in one Transaction.
 * They lock the timesheet day cells that belong to each member's shift row on the job's date,
 * refuse a closed month, and write with a row-version check. They then rewrite those cells so the
 * timesheet hours follow the job. Members go to SQL as three parallel array parameters built by
 * arrayOf. Amounts and shares are computed by database functions, and this code only reads them.
 */
#include "shift/brigade_jobs.h"

#include "core/acceptance_mark.h"
#include "core/database.h"
#include "core/row_version.h"
#include "timesheet/closed_months.h"
#include "timesheet/day_cells.h"
#include "ui/data_module.h"

#include <QSqlQuery>
#include <QVariant>

namespace {
QVariant idValue(Id id) {
    // Ids are bound as qint64.
    return QVariant::fromValue<qint64>(id);
}

// The members' numbers, hours and КТУ as array parameters ('{...}').
QString arrayOf(const QVector<BrigadeMember> &members, int what) {
    // what is 0 for the worker numbers, 1 for the hours and 2 for КТУ as a decimal; element i of
    // each array belongs to the same member. Members (1000, 8, 105) and (1001, 4, 100) give
    // "{1000,1001}", "{8,4}" and "{1.05,1.00}". QString::number always writes a dot as the decimal
    // point, whatever the locale. An empty list gives "{}".
    QStringList items;
    for (const BrigadeMember &m : members)
        items << (what == 0   ? QString::number(m.worker)
                  : what == 1 ? QString::number(m.hours)
                              : QString::number(m.ktuHundredths / 100.0, 'f', 2));
    return "{" + items.join(',') + "}";
}

QList<Id> workersOf(const BrigadeJob &job) {
    QList<Id> ids;
    for (const BrigadeMember &m : job.members)
        ids << m.worker;
    return ids;
}

// The day cells a job's hours are in: its members' of its shift and date.
QList<QPair<TimesheetKey, QDate>> cellsOf(const BrigadeJob &job) {
    QList<QPair<TimesheetKey, QDate>> cells;
    // One cell per member: the member's row for the job's shift, on the job's date.
    for (const BrigadeMember &m : job.members)
        cells << qMakePair(TimesheetKey::shiftRow(m.worker, job.shift), job.date);
    return cells;
}

// The cells of was that now holds none of its hours get their fresh totals.
void forgetCells(TDataModule6 &dm, const BrigadeJob &was, const BrigadeJob &now) {
    // Cells that the job still uses are left out; the caller rewrites those. deleteBrigadeJob
    // passes an empty job, so there every cell of the old job is rewritten.
    const QList<QPair<TimesheetKey, QDate>> kept = cellsOf(now);
    for (const auto &cell : cellsOf(was))
        if (!kept.contains(cell))
            RewriteDayCell(dm, cell.first, cell.second, DayCellWrite::AfterDelete);
}

// A new job's members; a changed job's (changed: true) are written over those it keeps (only
// the administrator may change members, and only a change needs that right).
void insertMembers(Database &db, Id job, const QVector<BrigadeMember> &members, bool changed) {
    // ON CONFLICT needs a unique key on (job_id, w_id). On a change, the update fires only when
    // the hours or КТУ really differ, so an unchanged member is not written at all.
    db.run(
        QString(
            "insert into accounts_dep.brigade_member(job_id, w_id, hours, ktu) select cast(:job as bigint), "
            "m.w, m.h, m.k from unnest(cast(:w as numeric[]), cast(:h as integer[]), cast(:k as numeric[])) "
            "as m(w, h, k)%1")
            .arg(changed ? " on conflict (job_id, w_id) do update set hours=excluded.hours, ktu=excluded.ktu "
                           "where (accounts_dep.brigade_member.hours, accounts_dep.brigade_member.ktu) is "
                           "distinct "
                           "from (excluded.hours, excluded.ktu)"
                         : ""),
        {{"job", idValue(job)},
         {"w", arrayOf(members, 0)},
         {"h", arrayOf(members, 1)},
         {"k", arrayOf(members, 2)}});
}
} // namespace

BrigadeJob readBrigadeJob(Database &db, Id id) {
    BrigadeJob job;
    // If the id is missing, the job comes back default-constructed.
    QSqlQuery q = db.run("select j.id, " + rowVersionColumn("j") +
                             ", j.data, j.smena, j.day_off, j.i_id, j.o_id, j.kol_vo, j.brak, j.color, j.ok, "
                             "j.cena from accounts_dep.brigade_job j where j.id=:id",
                         {{"id", idValue(id)}});
    if (!q.next())
        return job;
    job.id = q.value(0).toLongLong();
    job.version = q.value(1).toLongLong();
    job.date = q.value(2).toDate();
    job.shift = q.value(3).toInt();
    job.dayOff = q.value(4).toBool();
    job.product = q.value(5).toLongLong();
    job.operation = q.value(6).toLongLong();
    job.pieces = q.value(7).toLongLong();
    job.defects = q.value(8).toInt();
    job.colour = q.value(9).toInt();
    job.accepted = isAcceptedMark(q.value(10).toString());
    job.price = q.value(11).toDouble();
    // The КТУ is read back as whole hundredths, the same unit as typedKtu. Members are ordered by
    // worker number.
    QSqlQuery m = db.run("select m.w_id, m.hours, round(m.ktu*100) from accounts_dep.brigade_member m where "
                         "m.job_id=:id order by m.w_id",
                         {{"id", idValue(id)}});
    while (m.next())
        job.members << BrigadeMember{m.value(0).toLongLong(), m.value(1).toInt(), m.value(2).toInt()};
    return job;
}

QVector<BrigadeJobLine> brigadeJobsOfDay(Database &db, const QDate &day) {
    QVector<BrigadeJobLine> lines;
    // The amount is computed in the database as kopecks and read as text. The member names are
    // joined into one string, and a worker without a person row is shown as "Рабочий № " followed
    // by the number.
    QSqlQuery q = db.run(
        "select j.id, " + rowVersionColumn("j") +
            ", j.smena, coalesce(i.marka,''), coalesce(v.vid,''), j.kol_vo, j.brak, j.cena, "
            "accounts_dep.kopecks(accounts_dep.piece_amount(j.kol_vo, j.brak, j.cena))::text, j.ok, "
            "(select string_agg(coalesce(trim(p.s_caption), 'Рабочий № ' || m.w_id), ', ' order by "
            "p.s_caption, m.w_id) from accounts_dep.brigade_member m left join cmn_contractor.person p on "
            "p.id=m.w_id where m.job_id=j.id) from accounts_dep.brigade_job j left join accounts_dep.izdel i "
            "on "
            "i.id=j.i_id left join accounts_dep.oper o on o.id=j.o_id left join accounts_dep.vid_oper v on "
            "v.id=o.vid where j.data=:d order by j.smena, j.id",
        {{"d", day}});
    while (q.next()) {
        BrigadeJobLine l;
        l.id = q.value(0).toLongLong();
        l.version = q.value(1).toLongLong();
        l.shift = q.value(2).toInt();
        l.product = q.value(3).toString();
        l.operation = q.value(4).toString();
        l.pieces = q.value(5).toLongLong();
        l.defects = q.value(6).toInt();
        l.price = q.value(7).toDouble();
        l.amount = q.value(8).toString();
        l.accepted = isAcceptedMark(q.value(9).toString());
        l.members = q.value(10).toString();
        lines << l;
    }
    return lines;
}

QVector<QPair<Id, qint64>> savedShares(Database &db, Id job, const QDate &day) {
    QVector<QPair<Id, qint64>> shares;
    // The database function is asked for the span from the day to the next day, and its rows are
    // filtered to this job. Each share is returned as whole kopecks.
    QSqlQuery q =
        db.run("select s.w_id, round(s.share*100) from accounts_dep.brigade_shares(cast(:d1 as date), "
               "cast(:d2 as date)) s where s.job_id=:job order by s.w_id",
               {{"d1", day}, {"d2", day.addDays(1)}, {"job", idValue(job)}});
    while (q.next())
        shares << qMakePair(Id(q.value(0).toLongLong()), q.value(1).toLongLong());
    return shares;
}

Id saveBrigadeJob(TDataModule6 &dm, const BrigadeJob &job, const BrigadeJob *before) {
    Database &db = dm.ADO_DB;
    Transaction tx(db);
    // The cells of the job as it was and as it becomes, locked before either is written.
    QList<QPair<TimesheetKey, QDate>> cells = cellsOf(job);
    if (before)
        cells << cellsOf(*before);
    LockDayCells(db, cells);
    const SqlParams fields{{"data", job.date},
                           {"smena", job.shift},
                           {"day_off", job.dayOff},
                           {"i_id", idValue(job.product)},
                           {"o_id", idValue(job.operation)},
                           {"kol_vo", QString::number(job.pieces)},
                           {"brak", job.defects},
                           {"color", job.colour}};
    Id id = 0;
    if (before) {
        // For a change, the closed-month check uses the old date.
        refuseIfMonthClosed(db, before->date);
        SqlParams p = fields;
        p << QPair<QString, QVariant>{"id", idValue(before->id)};
        // The update matches no row when the version differs from the one read, and the zero count
        // goes to requireRowWritten.
        requireRowWritten(db.run("update accounts_dep.brigade_job set data=:data, smena=:smena, "
                                 "day_off=:day_off, i_id=:i_id, o_id=:o_id, kol_vo=cast(:kol_vo as numeric), "
                                 "brak=:brak, color=:color where id=:id" +
                                     sameRowVersion(before->version),
                                 p)
                              .numRowsAffected());
        id = before->id;
        // Members who stay are changed in place, so that the history says what changed of them.
        db.run(
            "delete from accounts_dep.brigade_member where job_id=:id and w_id <> all(cast(:w as numeric[]))",
            {{"id", idValue(id)}, {"w", arrayOf(job.members, 0)}});
    } else {
        refuseIfMonthClosed(db, job.date);
        QSqlQuery q =
            db.run("insert into accounts_dep.brigade_job(data, smena, day_off, i_id, o_id, kol_vo, brak, "
                   "color) values (:data, :smena, :day_off, :i_id, :o_id, cast(:kol_vo as numeric), "
                   ":brak, :color) returning id",
                   fields);
        if (q.next())
            id = q.value(0).toLongLong();
    }
    insertMembers(db, id, job.members, before != nullptr);
    // The current members' cells are rewritten after the member rows are written, so their totals
    // include this job.
    RewriteShiftDayCells(db, workersOf(job), job.shift, job.date);
    // The cells the job left keep what their other records hold (none: emptied).
    if (before)
        forgetCells(dm, *before, job);
    tx.commit();
    return id;
}

void deleteBrigadeJob(TDataModule6 &dm, const BrigadeJob &job) {
    Database &db = dm.ADO_DB;
    Transaction tx(db);
    refuseIfMonthClosed(db, job.date);
    LockDayCells(db, cellsOf(job));
    requireRowWritten(
        db.run("delete from accounts_dep.brigade_job where id=:id" + sameRowVersion(job.version),
               {{"id", idValue(job.id)}})
            .numRowsAffected());
    // An empty job keeps no cells, so every member cell of the deleted job is recomputed.
    forgetCells(dm, job, BrigadeJob());
    tx.commit();
}

void flipBrigadeAcceptance(Database &db, const BrigadeJob &job) {
    // This runs without a transaction or cell locks. It writes the opposite of the acceptance as
    // read: "no" when it was accepted, "ok" otherwise. The row-version check refuses the write if
    // the job changed in between.
    refuseIfMonthClosed(db, job.date);
    requireRowWritten(
        db.run("update accounts_dep.brigade_job set ok=:ok where id=:id" + sameRowVersion(job.version),
               {{"ok", job.accepted ? QStringLiteral("no") : QStringLiteral("ok")}, {"id", idValue(job.id)}})
            .numRowsAffected());
}
