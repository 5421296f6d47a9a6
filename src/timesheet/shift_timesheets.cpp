/*
 * Builds the select statements of the three monthly shift timesheets and installs one into each
 * H_Tabel dataset of the data module. Each statement adds up a worker's day columns for one shift
 * and divides the month's piece money by that total to get an average price.
 */
#include "timesheet/shift_timesheets.h"

#include "core/money_rule.h"
#include "ui/data_module.h"

#include <QStringList>

// coalesce turns an empty day into 0, so one null day cannot make the whole total null. Average
// price example: money 1500 over a total of 30 gives 50.00, and a total of 0 gives 0 rather than a
// division by zero. For n = 2 only rows with smena=2 are read.
QString shiftTimesheetSql(int n) {
    QStringList terms;
    for (int k = 1; k <= 31; ++k)
        terms << QString("coalesce(d%1,0)").arg(k);
    const QString s = "(" + terms.join('+') + ")";
    // The month's piece money by the one rule: exact amounts, rounded once.
    const QString money = "sum(s.amount)";
    return QStringList{
        "select person.s_caption fio, ",
        s + " as summ, ",
        "case when " + s + "=0 then 0 else\n(" + money + "/" + s +
            ") end ::numeric(10,2) as average_price, " + money + "::numeric(10,2) as cena_all,",
        "h_tabel.*",
        "from accounts_dep.h_tabel, cmn_contractor.person, accounts_dep.pay_lines(cast(:date1 as date), "
        "cast(:date2 as date)) s where ",
        QString("h_tabel.w_id=accounts_dep.code_as_id(person.s_code) and h_tabel.smena=%1 and month=:mnth "
                "and s.w_id = "
                "h_tabel.w_id "
                "and")
            .arg(n),
        "h_tabel.year=:yea and " + pieceWorkSql("s.kind"),
        "group by person.s_caption,h_tabel.w_id,h_tabel.month,h_tabel.year,h_tabel.smena,h_tabel.id ",
        "order by fio",
    }
        .join('\n');
}

void prepareShiftTimesheets(TDataModule6 &dm) {
    // The array's order ties H_Tabel_1..3 to shifts 1..3, so shift n uses index n-1.
    Dataset *timesheets[] = {&dm.H_Tabel_1, &dm.H_Tabel_2, &dm.H_Tabel_3};
    for (int n = 1; n <= 3; ++n)
        timesheets[n - 1]->setSql({shiftTimesheetSql(n)});
}
