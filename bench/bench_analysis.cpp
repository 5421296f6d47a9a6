// "Анализ" on a big workshop: each page built over the last full month and over the year, from
// the click to the drawn chart and table, beside psql running the page's statement in the same run
// (analysisSql). Run through scripts/bench.
#include "bench_support.h"
#include "reports/analysis_window.h"
#include "ui/forms.h"

#include <QDateEdit>
#include <QRegularExpression>

using namespace bench;

namespace {
AnalysisPage *page(int index) {
    AnalysisWindow &w = *forms().Analysis;
    const QList<AnalysisPage *> pages{w.Output, w.Norms, w.Defects, w.Earnings};
    return pages[index];
}

void setPeriod(bool year) {
    AnalysisWindow &w = *forms().Analysis;
    w.FromDate->setDate(year ? yearStart() : monthStart());
    w.ToDate->setDate(year ? yearEnd() : monthStart().addMonths(1));
}

// Each page, month (0) or year (1): the click's work, statement and drawing.
void AnalysisPageBuilt(benchmark::State &state) {
    setPeriod(state.range(1) != 0);
    AnalysisPage *p = page(int(state.range(0)));
    for (auto _ : state)
        if (!forms().Analysis->build(p))
            state.SkipWithError("the page was not built");
    state.SetLabel(p->name.toStdString() + (state.range(1) ? ", year" : ", month"));
}

// The statement with its parameters written in, for psql.
QString inlined(const AnalysisStatement &st) {
    QString sql = st.sql;
    SqlParams params = st.params;
    std::sort(params.begin(), params.end(),
              [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
    for (const auto &[name, value] : params) {
        const QString literal = value.typeId() == QMetaType::QDate
                                    ? "'" + value.toDate().toString("yyyy-MM-dd") + "'"
                                    : value.toString();
        sql.replace(QRegularExpression(":" + name + "\\b"), literal);
    }
    return sql;
}
} // namespace

namespace bench {
QString analysisSql() {
    QString text;
    for (const bool year : {false, true}) {
        AnalysisRequest r;
        r.from = year ? yearStart() : monthStart();
        r.to = year ? yearEnd() : monthStart().addMonths(1);
        const struct {
            const char *name;
            AnalysisStatement st;
        } pages[] = {{"Выработка", outputStatement(r)},
                     {"Нормы", normsStatement(r)},
                     {"Брак", defectsStatement(r)},
                     {"Заработок", earningsStatement(r)}};
        for (const auto &p : pages)
            text +=
                QString("\\echo analysis %1, %2\n%3;\n").arg(p.name, year ? "year" : "month", inlined(p.st));
    }
    return text;
}
} // namespace bench

BENCHMARK(AnalysisPageBuilt)
    ->ArgNames({"page", "year"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
