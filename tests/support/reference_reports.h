// The summary reports' statements word for word as the office has always run them: the reference
// the program's faster statements must agree with.
#pragma once
#include <QStringList>

namespace reference_reports {
// Per worker, product, operation and color: good pieces (kol_vo minus brak) and their money over
// smena dates in [data1, data2). Five fatigue subqueries follow: the worker's household (7777) and
// average-piece (7778) money for the product's group, all of the worker's fatigue money, and the
// shop-wide 7777 and 7778 totals. Each subquery is bounded by its own pair of parameters. Workers
// join on s_code cast to integer.
const QStringList byWorkers{
    "select person.s_caption fio, sum(smena.kol_vo-smena.brak)::numeric(10,2) as kolvo,vid_oper.vid, ",
    "sum((kol_vo-brak)*smena.cena)::numeric(10,2) as summa,izdel.nom, oper.naimen, color,",
    "(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum7 from accounts_dep.fatigue f where "
    "f.d_date<:data4 and f.d_date>=:data3 and f.id_p=smena.w_id and f.id_nom=izdel.id_nom and f.id_o=7777),",
    "(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum8 from accounts_dep.fatigue f where "
    "f.d_date<:data6 and f.d_date>=:data5 and f.id_p=smena.w_id and f.id_nom=izdel.id_nom and f.id_o=7778),",
    "(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum78 from accounts_dep.fatigue f where "
    "f.d_date<:data8 and f.d_date>=:data7 and f.id_p=smena.w_id),",
    "(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum7_all from accounts_dep.fatigue f where "
    "f.d_date<:data10 and f.d_date>=:data9 and f.id_o=7777),",
    "(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum8_all from accounts_dep.fatigue f where "
    "f.d_date<:data12 and f.d_date>=:data11 and f.id_o=7778)",
    "from cmn_contractor.person person,accounts_dep.smena,accounts_dep.izdel,accounts_dep.vid_oper,",
    "accounts_dep.oper where w_id=s_code::integer and izdel.id=smena.i_id and vid_oper.id=oper.vid",
    "and oper.id=smena.o_id and smena.data<:data2 and smena.data>=:data1",
    "group by fio, izdel.nom, vid_oper.vid, smena.w_id, izdel.id_nom, oper.naimen, color",
    "order by fio, izdel.nom"};
// Per product, color and operation, with no worker: good pieces, and mass as izdel.massa times the
// good pieces, rounded to 2 decimals; for example massa 1 and 120 good pieces gives 120.00.
const QStringList byProducts{
    "select sum(smena.kol_vo-smena.brak)::numeric as kolvo, vid_oper.vid,",
    "izdel.nom, oper.naimen, color,  round((izdel.massa*sum(smena.kol_vo-smena.brak))::numeric,2) as mass",
    "from accounts_dep.smena,accounts_dep.izdel,accounts_dep.vid_oper, accounts_dep.oper where "
    "izdel.id=smena.i_id and vid_oper.id=oper.vid",
    "and oper.id=smena.o_id and smena.data<:data2 and smena.data>=:data1 ",
    "group by izdel.nom,color, oper.naimen, vid_oper.vid, izdel.massa order by izdel.nom"};
// Per worker, mark and operation: hours, and pieces with defects included (kolvo) next to defects
// (brk). Money is on good pieces only, and prize is a percentage of that money. Eight fatigue
// subqueries split household and average-piece work by i_night: four sum money and four sum hours.
// The eighteen date parameters are named one by one (data9 and data10 bound the records), and the
// caller binds every one of them.
const QStringList detailedByWorkers{
    "select s_caption fio, izdel.marka, vid_oper.vid, oper.naimen, sum(time) as sum_time,",
    "sum(smena.kol_vo)::numeric as kolvo, sum(smena.brak) as brk, sum((kol_vo-brak)*",
    "smena.cena) as summa, color, sum(prize*(kol_vo-brak)*cena/100) as s_prize,",
    "(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum7 from accounts_dep.fatigue f where "
    "f.d_date<:data2 and f.d_date>=:data1 and f.id_p=smena.w_id and f.id_o=7777 and f.i_night=0),",
    "(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum7_n from accounts_dep.fatigue f where "
    "f.d_date<:data4 and f.d_date>=:data3 and f.id_p=smena.w_id and f.id_o=7777 and f.i_night=1),",
    "(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum8 from accounts_dep.fatigue f where "
    "f.d_date<:data6 and f.d_date>=:data5 and f.id_p=smena.w_id and f.id_o=7778 and f.i_night=0),",
    "(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum8_n from accounts_dep.fatigue f where "
    "f.d_date<:data8 and f.d_date>=:data7 and f.id_p=smena.w_id and f.id_o=7778 and f.i_night=1),",
    "(select coalesce(sum(f.cnt),0)::numeric(10,2) f_sum7h from accounts_dep.fatigue f where "
    "f.d_date<:data12 and f.d_date>=:data11 and f.id_p=smena.w_id and f.id_o=7777 and f.i_night=0),",
    "(select coalesce(sum(f.cnt),0)::numeric(10,2) f_sum7h_n from accounts_dep.fatigue f where "
    "f.d_date<:data14 and f.d_date>=:data13 and f.id_p=smena.w_id and f.id_o=7777 and f.i_night=1),",
    "(select coalesce(sum(f.cnt),0)::numeric(10,2) f_sum8h from accounts_dep.fatigue f where "
    "f.d_date<:data16 and f.d_date>=:data15 and f.id_p=smena.w_id and f.id_o=7778 and f.i_night=0),",
    "(select coalesce(sum(f.cnt),0)::numeric(10,2) f_sum8h_n from accounts_dep.fatigue f where "
    "f.d_date<:data18 and f.d_date>=:data17 and f.id_p=smena.w_id and f.id_o=7778 and f.i_night=1)",
    "from cmn_contractor.person "
    "person,accounts_dep.izdel,accounts_dep.oper,accounts_dep.smena,accounts_dep.vid_oper ",
    "where smena.o_id=oper.id and smena.w_id=s_code::integer and smena.i_id=izdel.id ",
    "and smena.o_id=oper.id and w_id=s_code::integer and oper.vid=vid_oper.id ",
    "and smena.data<:data10 and smena.data>=:data9 ",
    "group by fio, marka,vid_oper.vid, oper.naimen, color, w_id ",
    "order by fio, marka, vid_oper.vid, oper.naimen"};
// Unlike byProducts, mass multiplies all pieces, defects included, and the rows are also grouped
// by mark.
const QStringList detailedByProducts{
    "select izdel.marka, vid_oper.vid vid, oper.naimen, izdel.nom,",
    "sum(smena.kol_vo)::numeric as kolvo, sum(smena.brak) as brk, ",
    "sum((kol_vo-brak)*smena.cena) as summa, color, round((izdel.massa*sum(smena.kol_vo))::numeric,2) as "
    "mass ",
    "from accounts_dep.izdel,accounts_dep.oper,accounts_dep.smena,accounts_dep.vid_oper where "
    "smena.o_id=oper.id and smena.i_id=izdel.id ",
    "and smena.o_id=oper.id and oper.vid=vid_oper.id and smena.data<:data2 and ",
    "smena.data>=:data1 group by izdel.nom, marka, vid_oper.vid, oper.naimen, color,massa ",
    "order by izdel.nom,marka, vid_oper.vid, oper.naimen"};

// "Общий табель" with a sum per worker and source, as it was before the sources were summed once
// for the month (its money already rounded once, as the program's since).
inline QString overallTimesheet() {
    // The money of one record: good pieces times the price. The cast binds to s.cena alone, so the
    // product is computed in numeric; for example 7 pieces at 0.0133 give 0.0931 exactly.
    const QString money = "(s.kol_vo-s.brak)*s.cena::numeric";
    // i_time adds record hours and fatigue cnt. f_price adds record money and fatigue money, and
    // numeric(10,2) rounds the total once. In each pair of parameters, the odd-numbered one is the
    // exclusive end and the even-numbered one is the start.
    QStringList lines{
        "select p.s_caption fio, p.id,",
        "coalesce((select sum(s.time) from accounts_dep.smena s where s.data<:d_date1 and "
        "s.data>=:d_date2 and s.w_id=p.id::integer),0)+",
        "coalesce((select sum(f.cnt) from accounts_dep.fatigue f where f.d_date<:d_date7 and "
        "f.d_date>=:d_date8 and f.id_p=p.id),0) i_time,",
        "(coalesce((select sum(" + money +
            ") from accounts_dep.smena s where s.data<:d_date3 and s.data>=:d_date4 and "
            "s.w_id=p.id::integer),0)+ ",
        "coalesce((select sum(f.cnt*f.price) from accounts_dep.fatigue f where "
        "f.d_date<:d_date5 and f.d_date>=:d_date6 and f.id_p=p.id),0))::numeric(10,2) f_price,"};
    // One column per day, d1 to d31, summed over the worker's h_tabel rows of the month (one per
    // shift). The 31st has no comma, so the select list ends before from.
    for (int d = 1; d <= 31; ++d)
        lines << QString("\tsum(h.d%1)\td%1%2").arg(d).arg(d < 31 ? "," : "");
    // Only workers with an h_tabel row for the month appear, since the join goes through h_tabel;
    // the empty last item gives the text a closing newline.
    lines << "from  cmn_contractor.person p, accounts_dep.h_tabel h"
          << "where h.year=:i_year and h.month=:i_month and h.w_id=p.id"
          << "group by p.id, p.s_caption"
          << "order by fio"
          << "";
    return lines.join('\n');
}
} // namespace reference_reports
