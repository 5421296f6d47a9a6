#include "reports/analysis_statements.h"

#include "core/money_rule.h"
#include "reports/engine/report_rows.h"

namespace {
QString quoted(const QString &name) {
    return "'" + name + "'";
}

// The records of the period and the filters: "from ... where ...", each parameter named once. A
// filter's table is joined only when the filter is set (the year's records are many); names are
// joined after the records are summed.
QString records(const AnalysisRequest &r, SqlParams &p, bool byWorker = true,
                const QString &period = " where s.data>=:d1 and s.data<:d2") {
    QString joins = " from accounts_dep.smena s", where = period;
    p << QPair<QString, QVariant>{"d1", r.from} << QPair<QString, QVariant>{"d2", r.to};
    if (r.group != 0) {
        joins += " join accounts_dep.izdel i on i.id=s.i_id";
        where += " and i.id_nom=:g";
        p << QPair<QString, QVariant>{"g", QVariant::fromValue<qint64>(r.group)};
    }
    if (r.operation != 0) {
        joins += " join accounts_dep.oper o on o.id=s.o_id";
        where += " and o.vid=:v";
        p << QPair<QString, QVariant>{"v", QVariant::fromValue<qint64>(r.operation)};
    }
    if (byWorker && r.worker != 0) {
        where += " and s.w_id=:w";
        p << QPair<QString, QVariant>{"w", QVariant::fromValue<qint64>(r.worker)};
    }
    return joins + where;
}

const QString kWorkerName = "coalesce(trim(p.fio), 'Рабочий № '||%1)";
} // namespace

bool outputByMonth(const AnalysisRequest &r) {
    return r.from.daysTo(r.to) > 62;
}

AnalysisStatement outputStatement(const AnalysisRequest &r) {
    AnalysisStatement st;
    const QString amount = pieceAmountSql("s");
    QString perShift;
    for (int shift = 1; shift <= 4; ++shift)
        perShift +=
            QString("coalesce(sum(s.kol_vo-s.brak) filter (where s.smena=%1),0) as good%1, ").arg(shift) +
            kopecksSql(QString("coalesce(sum(%1) filter (where s.smena=%2),0)").arg(amount).arg(shift)) +
            QString(" as money%1, ").arg(shift);
    st.sql =
        QString(
            "select date_trunc(%1, s.data)::date as period, %2coalesce(sum(s.kol_vo-s.brak),0) as good, %3 "
            "as money, count(distinct s.w_id) as workers")
            .arg(quoted(outputByMonth(r) ? "month" : "day"), perShift,
                 kopecksSql(QString("coalesce(sum(%1),0)").arg(amount))) +
        records(r, st.params) + " group by 1 order by 1";
    return st;
}

AnalysisStatement normsStatement(const AnalysisRequest &r) {
    AnalysisStatement st;
    // A price row's norm is its lowest norm above zero (pieces per shift); a record's expected
    // pieces are norm x hours / shift hours, summed per worker and price row first.
    st.sql =
        "with a as (select s.w_id, s.o_id, sum(s.kol_vo-s.brak) as good, sum(coalesce(s.time,0)) as hours, "
        "count(*) as n" +
        records(r, st.params) +
        " group by s.w_id, s.o_id), nm as (select o_id, min(norma) as norma from accounts_dep.norm where "
        "norma>0 group by o_id), r as (select a.w_id, o.vid, a.good, a.hours, a.n, nm.norma from a left join "
        "accounts_dep.oper o on o.id=a.o_id left join nm on nm.o_id=a.o_id) " +
        QString(
            "select r.w_id, %1 as fio, case when grouping(v.vid)=1 then null else coalesce(v.vid, '(без "
            "вида)') end as operation, coalesce(sum(r.good) filter (where r.norma is not null),0) as good, "
            "round(coalesce(sum(%2) filter (where r.norma is not null),0),2) as expected, case when "
            "sum(%2) filter (where r.norma is not null) > 0 then round(100*sum(r.good) filter (where "
            "r.norma is not null)/sum(%2) filter (where r.norma is not null),1) end as fulfilment, "
            "coalesce(sum(r.n) filter (where r.norma is null),0) as without_norm from r left join "
            "accounts_dep.person p on p.id=r.w_id left join accounts_dep.vid_oper v on v.id=r.vid group "
            "by grouping sets ((r.w_id, p.fio), (r.w_id, p.fio, v.vid)) order by 2, 1, grouping(v.vid) "
            "desc, 3")
            .arg(kWorkerName.arg("r.w_id"), "r.norma*r.hours/cast(:len as numeric)");
    st.params << QPair<QString, QVariant>{"len", r.shiftHours};
    return st;
}

AnalysisStatement defectsStatement(const AnalysisRequest &r) {
    AnalysisStatement st;
    st.sql =
        "with a as (select s.w_id, s.o_id, s.i_id, sum(coalesce(s.kol_vo,0)) as pieces, "
        "sum(coalesce(s.brak,0)) "
        "as defects" +
        records(r, st.params) +
        " group by s.w_id, s.o_id, s.i_id), r as (select a.w_id, coalesce(v.vid,'(без вида)') as vid, "
        "coalesce(i.nom,'(без группы)') as grp, a.pieces, a.defects from a left join accounts_dep.oper o on "
        "o.id=a.o_id left join accounts_dep.vid_oper v on v.id=o.vid left join accounts_dep.izdel i on "
        "i.id=a.i_id)" +
        QString(", c as (select 1 as kind, vid as category, null::integer as w_id, sum(pieces) as pieces, "
                "sum(defects) as defects from r group by vid union all select 2, grp, null, sum(pieces), "
                "sum(defects) from r group by grp union all select 3, %1, r.w_id, sum(pieces), sum(defects) "
                "from r left join accounts_dep.person p on p.id=r.w_id group by r.w_id, p.fio) "
                "select kind, category, w_id, pieces, defects, case when kind<3 then round(100.0*defects/"
                "sum(defects) over (partition by kind),1) end as share, case when kind<3 then "
                "round(100.0*sum(defects) over (partition by kind order by defects desc, category rows "
                "unbounded preceding)/sum(defects) over (partition by kind),1) end as cumulative, case when "
                "pieces>0 then round(100.0*defects/pieces,2) end as rate from c where kind=3 or defects>0 "
                "order by kind, case when kind<3 then -defects end, category, w_id")
            .arg(kWorkerName.arg("r.w_id"));
    return st;
}

AnalysisStatement earningsStatement(const AnalysisRequest &r) {
    AnalysisStatement st;
    const QDate yearFrom(r.from.year(), 1, 1), yearTo = yearFrom.addYears(1);
    SqlParams &p = st.params;
    // The records and entries of the period and of the year, each summed once per worker and
    // month, with whether they lie in the period and in the year.
    const QString pieceRecords =
        records(r, p, false, " where ((s.data>=:d1 and s.data<:d2) or (s.data>=:y1 and s.data<:y2))");
    p << QPair<QString, QVariant>{"y1", yearFrom} << QPair<QString, QVariant>{"y2", yearTo};
    QString entries =
        " where f.id_o in (7777,7778) and ((f.d_date>=:d3 and f.d_date<:d4) or (f.d_date>=:y3 and "
        "f.d_date<:y4))";
    p << QPair<QString, QVariant>{"d3", r.from} << QPair<QString, QVariant>{"d4", r.to}
      << QPair<QString, QVariant>{"y3", yearFrom} << QPair<QString, QVariant>{"y4", yearTo};
    if (r.group != 0) {
        entries += " and f.id_nom=:g2";
        p << QPair<QString, QVariant>{"g2", QVariant::fromValue<qint64>(r.group)};
    }
    if (r.operation != 0) {
        entries += " and f.id_o=:v2";
        p << QPair<QString, QVariant>{"v2", QVariant::fromValue<qint64>(r.operation)};
    }
    st.sql =
        "with l as (select s.w_id::numeric as w, date_trunc('month', s.data) as m, s.data>=:d5 and "
        "s.data<:d6 "
        "as in_period, s.data>=:y5 and s.data<:y6 as in_year, sum(" +
        pieceAmountSql("s") + ") as money, sum(coalesce(s.time,0)) as hours" + pieceRecords +
        " group by 1, 2, 3, 4 union all select f.id_p, date_trunc('month', f.d_date), f.d_date>=:d7 and "
        "f.d_date<:d8, f.d_date>=:y7 and f.d_date<:y8, sum(" +
        entryAmountSql("f") + "), sum(coalesce(f.cnt,0)) from accounts_dep.fatigue f" + entries +
        " group by 1, 2, 3, 4" +
        QString(
            ") select 1 as kind, l.w as w_id, %1 as fio, null::date as month, %2 as money, sum(l.hours) as "
            "hours, case when sum(l.hours)>0 then round(sum(l.money)/sum(l.hours),2) end as per_hour from "
            "l left join accounts_dep.person p on p.id=l.w where l.in_period group by l.w, p.fio "
            "union all select 2, null, null, l.m::date, %2, sum(l.hours), null from l where l.in_year "
            "group by 4 order by 1, 3, 2, 4")
            .arg(kWorkerName.arg("l.w"), kopecksSql("sum(l.money)"));
    p << QPair<QString, QVariant>{"d5", r.from} << QPair<QString, QVariant>{"d6", r.to}
      << QPair<QString, QVariant>{"y5", yearFrom} << QPair<QString, QVariant>{"y6", yearTo}
      << QPair<QString, QVariant>{"d7", r.from} << QPair<QString, QVariant>{"d8", r.to}
      << QPair<QString, QVariant>{"y7", yearFrom} << QPair<QString, QVariant>{"y8", yearTo};
    return st;
}

AnalysisTable readAnalysisTable(ReportRows &rows, const QStringList &columns) {
    AnalysisTable t;
    t.columns = columns;
    QVector<int> at;
    for (const QString &c : columns)
        at << rows.fieldIndex(c);
    while (rows.next()) {
        QVector<QVariant> row;
        for (int i : at)
            row << (i >= 0 ? rows.current(i) : QVariant());
        t.rows << row;
    }
    return t;
}
