/*
 * Builds the select that lists one shift's records for one day, with the worker's name, the
 * product mark, the operation, the counts and the amount. It puts that select on each of the four
 * shift datasets, with an empty date and an empty acceptance value as parameters.
 */
#include "shift/shift_lists.h"

#include "core/row_version.h"
#include "ui/data_module.h"

#include <QDate>
#include <QStringList>

// n is the shift number and goes straight into the text; :data and :ok stay parameters. Every
// shift lists the records whose ok differs from :ok. Shift 1 is sorted by worker, mark, operation
// kind, product kind and colour; every other shift is sorted by worker alone.
QString shiftListSql(int n) {
    const QString cond = n == 1 ? "ok!=:ok" : "ok<>:ok";
    const QString order = n == 1 ? "fio, izdel.marka, vid_oper.vid, oper.naimen, color" : "fio";
    // A record's worker is found either by the person's id or by the id that
    // accounts_dep.code_as_id makes from the person's code.
    return QStringList{
        "select smena.id, " + rowVersionColumn("smena") +
            ", smena.data, smena.smena, smena.i_id, smena.o_id, "
            "smena.w_id, ",
        "smena.cena,person.s_caption fio, izdel.marka, vid_oper.vid, (SELECT (CASE naimen WHEN 0 THEN "
        "'Готовая продукция' ELSE 'Заготовки' END)) as nmn, oper.naimen,  smena.brak, smena.kol_vo::numeric,",
        "accounts_dep.kopecks(accounts_dep.piece_amount(smena.kol_vo, smena.brak, smena.cena)) as summa, "
        "smena.prize, color,time, smena.ok, vvod, "
        "smena.id_doc, smena.id_doc_item, smena.f_gds_qty_use, smena.id_gds_use, smena.id_cons_use",
        "from cmn_contractor.person person, accounts_dep.izdel,accounts_dep.oper,accounts_dep.smena,"
        "accounts_dep.vid_oper ",
        "where smena.i_id=izdel.id and smena.o_id=oper.id and (w_id=person.id or "
        "accounts_dep.code_as_id(s_code)=w_id) and ",
        QString("oper.vid=vid_oper.id and smena.smena=%1 and smena.data=:data and %2 order by ")
            .arg(n)
            .arg(cond),
        order,
    }
        .join('\n');
}

void prepareShiftLists(TDataModule6 &dm) {
    for (int n = 1; n <= 4; ++n) {
        Dataset &list = dm.shiftQuery(n);
        list.setSql({shiftListSql(n)});
        list.setParam("data", QDate());
        list.setParam("ok", QString());
    }
}
