// The printed reports on a big workshop, the program end to end: the statement's first rows, the
// pages prepared, the first page shown after the click, peak memory. Run through scripts/bench.
#include "bench_support.h"
#include "reports/engine/background_rows.h"
#include "reports/engine/query_rows.h"
#include "reports/engine/report_preview.h"
#include "reports/summary_report_layouts.h"
#include "timesheet/pay_statements.h"

#include <QTemporaryDir>

#include <QElapsedTimer>
#include <QFile>
#include <malloc.h>

using namespace bench;

namespace {
// The preview of a preparation on its first page, painted as the user sees it.
void showFirstPage(ReportPreview &preview) {
    preview.resize(1200, 900);
    preview.show();
    benchmark::DoNotOptimize(preview.grab());
}
// The detailed report by workers over the whole generated year: the query, the preparation of
// the pages, and the first page painted in the preview, each timed on its own.
PortionedStatement reportStatement(const SummaryReport &report, const QDate &from, const QDate &to) {
    SqlParams params;
    for (int k = 1; k <= report.parameters; ++k)
        params.append({QString("data%1").arg(k), k % 2 ? from : to});
    return {report.sql.join('\n'), params, report.keysSql, report.portionSql};
}

// The rows as the reports window reads them: on a connection of their own, in portions.
std::unique_ptr<BackgroundRows> windowRows(const PortionedStatement &statement) {
    auto rows = std::make_unique<BackgroundRows>(dm->portionedConnectionString(), statement);
    rows->fieldCount(); // the statement has answered
    rows->throwIfFailed();
    return rows;
}

// The process's peak memory since the last reset: the benchmarks share one process, in random
// order, so its lifetime peak would be whichever ran before. What the earlier ones freed goes back
// to the system first; Linux then resets the peak on "5" written to clear_refs.
void resetPeakMemory() {
    malloc_trim(0);
    QFile refs("/proc/self/clear_refs");
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}
double peakMemoryMb() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

void DetailedWorkersYear(benchmark::State &state) {
    const PortionedStatement statement = reportStatement(TForm20(), yearStart(), yearEnd());
    resetPeakMemory();
    double queryMs = 0, prepareMs = 0, readMs = 0, firstPageMs = 0, clickToFirstPageMs = 0;
    int pages = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        {
            // As the reports window works: the preview shows the first page while the rest wait.
            auto preparation =
                std::make_unique<ReportPreparation>(TForm20().layout("title"), windowRows(statement));
            preparation->makeFirstPage();
            ReportPreview preview(std::move(preparation), "title");
            showFirstPage(preview);
            clickToFirstPageMs += t.nsecsElapsed() / 1e6;
        }
        t.restart();
        // The rows come as the statement produces them; the first one marks the query's time.
        std::unique_ptr<BackgroundRows> rows = windowRows(statement);
        queryMs += t.nsecsElapsed() / 1e6;
        t.restart();
        const PreparedReport report = prepareReport(TForm20().layout("title"), *rows);
        prepareMs += t.nsecsElapsed() / 1e6;
        pages = report.pageCount();
        t.restart();
        // The rows alone, as the window reads them, without the pages: what the reading costs.
        {
            std::unique_ptr<BackgroundRows> alone = windowRows(statement);
            while (alone->next()) {
            }
        }
        readMs += t.nsecsElapsed() / 1e6;
        t.restart();
        ReportPreview preview(report, "title");
        showFirstPage(preview);
        firstPageMs += t.nsecsElapsed() / 1e6;
    }
    const double n = double(state.iterations());
    state.counters["query_ms"] = queryMs / n;
    state.counters["prepare_ms"] = prepareMs / n;
    state.counters["rows_alone_ms"] = readMs / n;
    state.counters["first_page_ms"] = firstPageMs / n;
    state.counters["click_to_first_page_ms"] = clickToFirstPageMs / n;
    state.counters["pages"] = pages;
    state.counters["peak_rss_mb"] = peakMemoryMb();
}

// A layout over a statement end to end as the window runs it: the click to the first page shown
// (the preview opens while the rest are made), and every page prepared.
void endToEnd(benchmark::State &state, const ReportLayout &layout, const PortionedStatement &statement) {
    double firstPageMs = 0, allPagesMs = 0;
    int pages = 0, sections = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        auto preparation = std::make_unique<ReportPreparation>(layout, windowRows(statement));
        preparation->makeFirstPage();
        ReportPreview preview(std::move(preparation), "title");
        showFirstPage(preview);
        firstPageMs += t.nsecsElapsed() / 1e6;
        while (preview.prepareMore()) {
        }
        allPagesMs += t.nsecsElapsed() / 1e6;
        pages = preview.report().pageCount();
        sections = int(preview.report().sections.size());
    }
    const double n = double(state.iterations());
    state.counters["first_page_ms"] = firstPageMs / n;
    state.counters["all_pages_ms"] = allPagesMs / n;
    state.counters["pages"] = pages;
    if (sections > 0)
        state.counters["statements"] = sections;
}

void ReportEndToEnd(benchmark::State &state, const SummaryReport &report, bool year) {
    const QDate from = year ? yearStart() : monthStart(), to = year ? yearEnd() : monthStart().addMonths(1);
    endToEnd(state, report.layout("title"), reportStatement(report, from, to));
}

// The month's pay statements of every worker as the button makes them; then a PDF file per worker.
PayStatementRequest lastMonth() {
    PayStatementRequest r;
    r.month = monthStart().month();
    r.year = monthStart().year();
    return r;
}

void PayStatementsMonth(benchmark::State &state) {
    const PayStatementRequest request = lastMonth();
    endToEnd(state,
             payStatementLayout(request, monthClosingText(dm->ADO_DB, request.month, request.year),
                                QDate::currentDate()),
             payStatementStatement(request));
}

void PayStatementsPdfPerWorker(benchmark::State &state) {
    const PreparedReport report = preparePayStatements(dm->portionedConnection(), lastMonth());
    double pdfMs = 0;
    for (auto _ : state) {
        QTemporaryDir folder;
        QElapsedTimer t;
        t.start();
        if (!saveSectionPdfs(report, folder.path()).isEmpty())
            state.SkipWithError("the files were not written");
        pdfMs += t.nsecsElapsed() / 1e6;
    }
    state.counters["pdf_files_ms"] = pdfMs / double(state.iterations());
    state.counters["files"] = report.sections.size();
}

BENCHMARK(PayStatementsMonth)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PayStatementsPdfPerWorker)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(DetailedWorkersYear)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(ReportEndToEnd, WorkersMonth, TForm16(), false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(ReportEndToEnd, ProductsMonth, TForm17(), false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(ReportEndToEnd, DetailedWorkersMonth, TForm20(), false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(ReportEndToEnd, DetailedProductsMonth, TForm21(), false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(ReportEndToEnd, WorkersYear, TForm16(), true)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(ReportEndToEnd, ProductsYear, TForm17(), true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(ReportEndToEnd, DetailedProductsYear, TForm21(), true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
} // namespace
