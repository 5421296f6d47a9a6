#include "reports/analysis_statements.h"

#include "core/money_rule.h"
#include "reports/engine/report_rows.h"

#include <algorithm>

namespace {
// The records of the period and the filters: "from ... where ...", each parameter named once. A
// filter's table is joined only when the filter is set (the year's records are many); names are
// joined after the records are summed.
QString records(const AnalysisRequest &r, SqlParams &p, bool byWorker = true,
                const QString &period = " where s.data>=:d1 and s.data<:d2", const QString &more = {}) {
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
    return joins + more + where;
}

// The pay lines of [from, to) kept to the filters: "from ... where ...", each parameter named once.
// A record's group and operation type are its product's and its price row's; an entry's are its
// own group and work type. One worker's lines are found by index.
QString payLines(const AnalysisRequest &r, SqlParams &p, const QDate &from, const QDate &to,
                 bool entriesToo) {
    p << QPair<QString, QVariant>{"l1", from} << QPair<QString, QVariant>{"l2", to};
    QString joins = QString(" from accounts_dep.pay_lines(cast(:l1 as date), cast(:l2 as date), %1) l")
                        .arg(r.worker != 0 ? "array[cast(:lw as bigint)]" : "null");
    if (r.worker != 0)
        p << QPair<QString, QVariant>{"lw", QVariant::fromValue<qint64>(r.worker)};
    QString where = entriesToo ? QString(" where true") : " where " + pieceWorkSql("l.kind");
    const QString ofEntry = pieceWorkSql("l.kind", false) + " and ";
    if (r.group != 0) {
        joins += " left join accounts_dep.izdel i on i.id=l.product";
        where += entriesToo ? " and (i.id_nom=:g or (" + ofEntry + "l.nom=:g2))" : " and i.id_nom=:g";
        p << QPair<QString, QVariant>{"g", QVariant::fromValue<qint64>(r.group)};
        if (entriesToo)
            p << QPair<QString, QVariant>{"g2", QVariant::fromValue<qint64>(r.group)};
    }
    if (r.operation != 0) {
        joins += " left join accounts_dep.oper o on o.id=l.operation";
        where += entriesToo ? " and (o.vid=:v or (" + ofEntry + "l.work_type=:v2))" : " and o.vid=:v";
        p << QPair<QString, QVariant>{"v", QVariant::fromValue<qint64>(r.operation)};
        if (entriesToo)
            p << QPair<QString, QVariant>{"v2", QVariant::fromValue<qint64>(r.operation)};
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
    // Money of each shift is its exact sum rounded once, and so is the period's total ("total",
    // on every row): not the sum of the rounded days. Months: summed per month and worker
    // first (few groups, no sort of the year's records for the workers' count), then per month.
    QString perWorker, perPeriod;
    for (int shift = 1; shift <= 4; ++shift) {
        perWorker += QString("sum(l.good) filter (where l.shift=%1) as good%1, sum(l.amount) filter (where "
                             "l.shift=%1) as money%1, ")
                         .arg(shift);
        perPeriod += QString("coalesce(sum(a.good%1),0) as good%1, ").arg(shift) +
                     kopecksSql(QString("coalesce(sum(a.money%1),0)").arg(shift)) +
                     QString(" as money%1, ").arg(shift);
    }
    if (!outputByMonth(r)) {
        // Days: few records each, counted in one step.
        QString perShift;
        for (int shift = 1; shift <= 4; ++shift)
            perShift +=
                QString("coalesce(sum(l.good) filter (where l.shift=%1),0) as good%1, ").arg(shift) +
                kopecksSql(QString("coalesce(sum(l.amount) filter (where l.shift=%1),0)").arg(shift)) +
                QString(" as money%1, ").arg(shift);
        st.sql = QString("select l.d as period, %1coalesce(sum(l.good),0) as good, %2 as money, "
                         "count(distinct l.w_id) as workers, %3 as total")
                     .arg(perShift, kopecksSql("coalesce(sum(l.amount),0)"),
                          kopecksSql("coalesce(sum(sum(l.amount)) over (),0)")) +
                 payLines(r, st.params, r.from, r.to, false) + " group by 1 order by 1";
        return st;
    }
    st.sql =
        QString("with a as (select date_trunc('month', l.d)::date as period, l.w_id, %1sum(l.good) as "
                "good, sum(l.amount) as money")
            .arg(perWorker) +
        payLines(r, st.params, r.from, r.to, false) +
        QString(" group by 1, 2) select a.period, %1coalesce(sum(a.good),0) as good, %2 as money, count(*) "
                "as workers, %3 as total from a group by 1 order by 1")
            .arg(perPeriod, kopecksSql("coalesce(sum(a.money),0)"),
                 kopecksSql("coalesce(sum(sum(a.money)) over (),0)"));
    return st;
}

AnalysisStatement normsStatement(const AnalysisRequest &r) {
    AnalysisStatement st;
    // A price row's norm is its lowest norm above zero (pieces per shift); a record's expected
    // pieces are norm x hours / shift hours. The records are summed per worker and operation type
    // straight away (the norms and the types are small tables joined by hash).
    st.sql =
        "with nm as (select o_id, min(norma) as norma from accounts_dep.norm where norma>0 group by o_id), r "
        "as "
        "(select s.w_id, ot.vid, sum(s.kol_vo-s.brak) filter (where nm.norma is not null) as good, "
        "sum(nm.norma*coalesce(s.time,0)) filter (where nm.norma is not null) as normhours, count(*) filter "
        "(where nm.norma is null) as n" +
        records(r, st.params, true, " where s.data>=:d1 and s.data<:d2",
                " left join nm on nm.o_id=s.o_id left join accounts_dep.oper ot on ot.id=s.o_id") +
        " group by s.w_id, ot.vid) " +
        QString(
            "select r.w_id, %1 as fio, case when grouping(v.vid)=1 then null else coalesce(v.vid, '(без "
            "вида)') end as operation, coalesce(sum(r.good),0) as good, round(coalesce(sum(r.normhours),0)/"
            "cast(:len as numeric),2) as expected, case when sum(r.normhours)>0 then "
            "round(100*sum(r.good)*cast(:len2 as numeric)/sum(r.normhours),1) end as fulfilment, "
            "coalesce(sum(r.n),0) as without_norm from r left join accounts_dep.person p on p.id=r.w_id "
            "left join accounts_dep.vid_oper v on v.id=r.vid group by grouping sets ((r.w_id, p.fio), "
            "(r.w_id, p.fio, v.vid)) order by 2, 1, grouping(v.vid) desc, 3")
            .arg(kWorkerName.arg("r.w_id"));
    st.params << QPair<QString, QVariant>{"len", r.shiftHours}
              << QPair<QString, QVariant>{"len2", r.shiftHours};
    return st;
}

AnalysisStatement defectsStatement(const AnalysisRequest &r) {
    AnalysisStatement st;
    // One walk over the records, summed three ways at once (by price row, product and worker: few
    // groups each); the names joined to the sums. Shares and rates are rounded once, to the tenth
    // the page shows.
    st.sql =
        "with a as (select s.o_id, s.i_id, s.w_id, grouping(s.o_id, s.i_id, s.w_id) as g, "
        "sum(coalesce(s.kol_vo,0)) as pieces, sum(coalesce(s.brak,0)) as defects" +
        records(r, st.params) +
        " group by grouping sets ((s.o_id), (s.i_id), (s.w_id))), c as (select 1 as kind, "
        "coalesce(v.vid,'(без вида)') as category, null::integer as w_id, sum(a.pieces) as pieces, "
        "sum(a.defects) as defects from a left join accounts_dep.oper o on o.id=a.o_id left join "
        "accounts_dep.vid_oper v on v.id=o.vid where a.g=3 group by 2 union all select 2, "
        "coalesce(i.nom,'(без группы)'), null, sum(a.pieces), sum(a.defects) from a left join "
        "accounts_dep.izdel i on i.id=a.i_id where a.g=5 group by 2 union all " +
        QString(
            "select 3, %1, a.w_id, a.pieces, a.defects from a left join accounts_dep.person p on "
            "p.id=a.w_id where a.g=6) select kind, category, w_id, pieces, defects, case when kind<3 then "
            "round(100.0*defects/sum(defects) over (partition by kind),1) end as share, case when kind<3 "
            "then round(100.0*sum(defects) over (partition by kind order by defects desc, category rows "
            "unbounded preceding)/sum(defects) over (partition by kind),1) end as cumulative, case when "
            "pieces>0 then round(100.0*defects/pieces,1) end as rate from c where kind=3 or defects>0 "
            "order by kind, case when kind<3 then -defects end, category, w_id")
            .arg(kWorkerName.arg("a.w_id"));
    return st;
}

AnalysisStatement earningsStatement(const AnalysisRequest &r) {
    AnalysisStatement st;
    const QDate yearFrom(r.from.year(), 1, 1), yearTo = yearFrom.addYears(1);
    SqlParams &p = st.params;
    // The pay lines of the period and of the year, walked once and summed two ways at once: per
    // worker over the period and per month over the year (a few thousand groups).
    const QString lines = payLines(r, p, std::min(r.from, yearFrom), std::max(r.to, yearTo), true);
    st.sql =
        "with l as (select l.w_id as w, date_trunc('month', l.d)::date as m, l.d>=:d5 and l.d<:d6 as "
        "in_period, sum(l.amount) as money, sum(l.hours) as hours, count(*) as lines" +
        lines +
        " and ((l.d>=:d1 and l.d<:d2) or (l.d>=:y1 and l.d<:y2)) group by 1, 2, 3), a as (select "
        "grouping(l.w, l.m) as g, l.w, l.m, sum(l.money) filter (where l.in_period) as period_money, "
        "sum(l.hours) filter (where l.in_period) as period_hours, sum(l.lines) filter (where l.in_period) "
        "as period_lines, sum(l.money) filter (where l.m>=:y5 and l.m<:y6) as year_money, sum(l.hours) "
        "filter (where l.m>=:y7 and l.m<:y8) as year_hours from l group by grouping sets ((l.w), (l.m))) " +
        QString("select 1 as kind, a.w as w_id, %1 as fio, null::date as month, %2 as money, a.period_hours "
                "as hours, case when a.period_hours>0 then round(a.period_money/a.period_hours,2) end as "
                "per_hour from a left join accounts_dep.person p on p.id=a.w where a.g=1 and "
                "a.period_lines>0 union all select 2, null, null, a.m, %3, a.year_hours, null from a where "
                "a.g=2 and a.year_hours is not null order by 1, 3, 2, 4")
            .arg(kWorkerName.arg("a.w"), kopecksSql("a.period_money"), kopecksSql("a.year_money"));
    p << QPair<QString, QVariant>{"d1", r.from} << QPair<QString, QVariant>{"d2", r.to}
      << QPair<QString, QVariant>{"y1", yearFrom} << QPair<QString, QVariant>{"y2", yearTo}
      << QPair<QString, QVariant>{"d5", r.from} << QPair<QString, QVariant>{"d6", r.to}
      << QPair<QString, QVariant>{"y5", yearFrom} << QPair<QString, QVariant>{"y6", yearTo}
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
