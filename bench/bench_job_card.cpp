// "Ввод смены" on a big workshop: reading what the rows are typed against when the window opens,
// finding a typed worker and completing a name per keystroke, and saving a card of 100 records
// with their day cells (psql runs the same inserts and day-cell statement in one transaction in
// the same run: see jobCardSql). Run through scripts/bench.
#include "bench_support.h"
#include "core/clock.h"
#include "shift/job_card.h"
#include "shift/piece_pricing.h"
#include "shift/record_checks.h"
#include "timesheet/day_cells.h"

#include <QCompleter>
#include <QSqlQuery>
#include <QStringListModel>

using namespace bench;

namespace {
// A day the generated year has no records on: tomorrow, in the overtime shift.
QDate cardDay() {
    return QDate::currentDate().addDays(1);
}

// 50 workers on two operations each, of the first product with two priced operations that take
// no colour: a job card of 100 records.
QVector<JobCardRow> cardRows(const JobCardCatalog &catalog, Database &db) {
    QSqlQuery w = db.run("select id from accounts_dep.person order by id limit 50");
    QStringList workers;
    while (w.next())
        workers << w.value(0).toString();
    QSqlQuery p =
        db.run("select izdel.marka from accounts_dep.izdel where upper(marka) not like '%КРАСКА%' and "
               "(select count(*) from accounts_dep.oper o join accounts_dep.vid_oper v on v.id=o.vid where "
               "o.i_id=izdel.id and upper(v.vid) not like '%КРАСКА%' and exists (select 1 from "
               "accounts_dep.norm n where n.o_id=o.id)) >= 2 order by izdel.id limit 1");
    p.next();
    const QString mark = p.value(0).toString().trimmed();
    const auto product = catalog.product(mark);
    QStringList operations;
    for (const QString &op : catalog.operationChoices(product.item->id))
        if (!isPaintWork(op) && operations.size() < 2)
            operations << op;
    QVector<JobCardRow> rows;
    for (const QString &worker : workers)
        for (const QString &op : operations) {
            JobCardRow r;
            r.typed[CardWorkerColumn] = worker;
            r.typed[CardMarkColumn] = mark;
            r.typed[CardOperationColumn] = op;
            r.typed[CardPiecesColumn] = "12";
            r.typed[CardHoursColumn] = "4";
            rows << r;
        }
    return rows;
}

void clearCardDay(Database &db) {
    db.run("delete from accounts_dep.smena where data=:d and smena=4", {{"d", cardDay()}});
}

void ReadJobCardCatalog(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(JobCardCatalog::read(dm->ADO_DB, today()).workerCount());
}

// A worker found by the start of a name, and the completion list narrowed to it, as a keystroke
// in the worker's cell does.
void CompleteWorkerName(benchmark::State &state) {
    const JobCardCatalog catalog = JobCardCatalog::read(dm->ADO_DB, today());
    QStringListModel choices(catalog.workerChoices());
    QCompleter completer(&choices);
    completer.setCaseSensitivity(Qt::CaseInsensitive);
    completer.setModelSorting(QCompleter::CaseInsensitivelySortedModel);
    const QString name = choices.stringList().value(choices.rowCount() / 2);
    int k = 0;
    for (auto _ : state) {
        const QString prefix = name.left(3 + (++k % 4));
        benchmark::DoNotOptimize(catalog.worker(prefix).item);
        completer.setCompletionPrefix(prefix);
        benchmark::DoNotOptimize(completer.completionCount());
    }
    state.counters["workers"] = catalog.workerCount();
}

void SaveJobCardOf100(benchmark::State &state) {
    const JobCardCatalog catalog = JobCardCatalog::read(dm->ADO_DB, today());
    JobCard card(catalog);
    const QVector<JobCardRow> rows = cardRows(catalog, dm->ADO_DB);
    const JobCardDay day{cardDay(), 4, false};
    clearCardDay(dm->ADO_DB);
    for (auto _ : state) {
        card.rows = rows;
        if (card.save(dm->ADO_DB, day) != rows.size())
            state.SkipWithError("the card was not saved");
        state.PauseTiming();
        clearCardDay(dm->ADO_DB);
        state.ResumeTiming();
    }
    state.counters["rows"] = rows.size();
}
} // namespace

namespace bench {
QString jobCardSql() {
    const JobCardCatalog catalog = JobCardCatalog::read(dm->ADO_DB, today());
    JobCard card(catalog);
    card.rows = cardRows(catalog, dm->ADO_DB);
    const JobCardDay day{cardDay(), 4, false};
    QStringList values, workers;
    for (int r = 0; r < card.rows.size(); ++r) {
        card.resolve(r);
        const JobCardRow &row = card.rows[r];
        values << QString("(%1, %2, %3, %4, 12, 0, '%5', 4, 0, 4, current_date, 'no', 0, 0, 0, 0, 0, 0)")
                      .arg(row.worker->id)
                      .arg(row.product->id)
                      .arg(row.operation->row)
                      .arg(priceSql(card.price(row, day)))
                      .arg(day.date.toString("yyyy-MM-dd"));
        if (!workers.contains(QString::number(row.worker->id)))
            workers << QString::number(row.worker->id);
    }
    return QString(
               "\\echo a job card of 100 records, its inserts and day cells in psql\nbegin;\n"
               "insert into accounts_dep.smena(w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, "
               "time, "
               "vvod, ok, prize, id_doc, id_doc_item, f_gds_qty_use, id_gds_use, id_cons_use) values %1;\n"
               "with t as (select s.w_id, coalesce(sum(s.time),0) as total from accounts_dep.smena s where "
               "s.data='%2' and s.smena=4 and s.w_id in (%3) group by s.w_id), u as (update "
               "accounts_dep.h_tabel "
               "h set d%4=t.total from t where h.w_id=t.w_id and h.smena=4 and h.month=%5 and h.year=%6 "
               "returning h.w_id) insert into accounts_dep.h_tabel(smena, w_id, month, year, d%4) select 4, "
               "t.w_id, %5, %6, t.total from t where t.w_id not in (select w_id from u);\nrollback;\n")
        .arg(values.join(",\n"), day.date.toString("yyyy-MM-dd"), workers.join(","))
        .arg(day.date.day())
        .arg(day.date.month())
        .arg(day.date.year());
}
} // namespace bench

BENCHMARK(ReadJobCardCatalog)->Unit(benchmark::kMillisecond);
BENCHMARK(CompleteWorkerName)->Unit(benchmark::kMicrosecond);
BENCHMARK(SaveJobCardOf100)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
