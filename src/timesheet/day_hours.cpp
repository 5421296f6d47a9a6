/*
 * Sums a worker's hours of one date over shift records (smena.time) and household entries
 * (fatigue.cnt). The sum covers either one worker, with the record or entry being edited left out,
 * or many workers in one statement. refusedPastADay uses the single-worker sum to stop a save that
 * would pass kMostHoursInADay.
 */
#include "timesheet/day_hours.h"

#include "core/database.h"
#include "core/formatting.h"
#include "ui/input_checks.h"
#include "ui/seams.h"

int workerDayHours(Database &db, Id worker, const QDate &date, Id exceptRecord, Id exceptEntry) {
    QSqlQuery q =
        db.run("select coalesce((select sum(time) from accounts_dep.smena where w_id=:w1 and data=:d1 "
               "and id<>:r), 0) + coalesce((select sum(cnt) from accounts_dep.fatigue where id_p=:w2 "
               "and d_date=:d2 and id<>:e), 0)",
               {{"w1", worker},
                {"d1", date},
                {"r", exceptRecord},
                {"w2", worker},
                {"d2", date},
                {"e", exceptEntry}});
    return q.next() ? q.value(0).toInt() : 0;
}

QHash<Id, int> workersDayHours(Database &db, const QList<Id> &workers, const QDate &date) {
    QStringList ids;
    for (Id w : workers)
        ids << QString::number(w);
    // Array text such as '{5,9}' for the numeric[] parameter; an empty list gives '{}', no rows
    // and an empty hash.
    const QString list = "{" + ids.join(',') + "}";
    QSqlQuery q =
        db.run("select w, coalesce((select sum(time) from accounts_dep.smena where w_id=w and data=:d1), 0) "
               "+ coalesce((select sum(cnt) from accounts_dep.fatigue where id_p=w and d_date=:d2), 0) "
               "from unnest(cast(:w as numeric[])) w",
               {{"d1", date}, {"d2", date}, {"w", list}});
    QHash<Id, int> hours;
    while (q.next())
        hours.insert(q.value(0).toLongLong(), q.value(1).toInt());
    return hours;
}

bool refusedPastADay(Database &db, Id worker, const QString &fio, const QDate &date, int hours,
                     Id exceptRecord, Id exceptEntry) {
    const int written = workerDayHours(db, worker, date, exceptRecord, exceptEntry);
    // For example, 20 hours already written plus 5 to save make 25, above a 24-hour day, so the
    // save is refused and both figures are shown.
    if (written + hours <= kMostHoursInADay)
        return false;
    showError(QString("У работника %1 за %2 уже записано %3 ч во всех сменах и хоз. работах; с этой записью "
                      "будет %4 ч, а в сутках 24 часа.")
                  .arg(fio, sqlDate(date))
                  .arg(written)
                  .arg(written + hours),
              "Ошибка");
    return true;
}
