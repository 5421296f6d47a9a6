#include "timesheet/pay_statements.h"

#include "core/acceptance_mark.h"
#include "core/brigade_split.h"
#include "core/clock.h"
#include "core/formatting.h"
#include "core/money_rule.h"
#include "core/wage_rules.h"
#include "refbooks/workers_list.h"
#include "reports/engine/background_rows.h"
#include "reports/engine/query_rows.h"
#include "reports/engine/report_preview.h"
#include "reports/printed_style.h"
#include "reports/summary_report_layouts.h"
#include "reports/summary_reports_window.h"
#include "timesheet/closed_months.h"
#include "ui/data_module.h"
#include "ui/forms.h"
#include "ui/seams.h"

#include <QPushButton>
#include <QRadioButton>

namespace {
constexpr int kPickerMode = 18;
constexpr double W = kPortraitWidthMm;
constexpr double ROW = 4.5;
const Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
const Qt::Alignment kCenter = Qt::AlignCenter;
const Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;

// A line's factors as the legend names them: "×2" for a day off, then the shift's or night's.
const QString kFactorText = "IF(f_day<>1,'×' + STR(f_day),'') + IF(f_shift<>1,'×' + STR(f_shift),'')";

// The columns of a line: records and entries share them, each section heading them its way.
struct Column {
    double x, w;
    QString field, pieceHeading, entryHeading;
    Qt::Alignment align;
    QString mask;
    QString backPayHeading;
};
const QVector<Column> &columns() {
    // A price is its list price times its factors ("×2", "×1,2"), each shown; prices and rates one
    // way, two to four decimals; amounts in kopecks, so that a worker can add up the column.
    static const QString kPrice = "#0.00##";
    static const QVector<Column> c{
        {0, 16, "d_text", "Дата", "Дата", kCenter, {}, {}},
        {16, 15, "shift_text", "Смена", "Время", kCenter, {}, {}},
        {31, 24, "mark", "Изделие", "Вид работ", kLeft, {}, "Вид"},
        {55, 30, "work", "Операция", "Номенклатура", kLeft, {}, "За месяц"},
        {85, 16, colourTextExpression(), "Цвет", "", kLeft, {}, {}},
        {101, 8, "hours", "Часы", "Часы", kCenter, {}, {}},
        {109, 9, "qty", "Шт.", "", kCenter, {}, {}},
        {118, 8, "defects", "Брак", "", kCenter, {}, {}},
        {126, 9, "good", "Годн.", "", kCenter, {}, {}},
        {135, 14, "list_price", "Расценка", "Расценка", kRight, kPrice, {}},
        {149, 10, kFactorText, "Коэф.", "Коэф.", kCenter, {}, {}},
        {159, 14, "price", "Цена", "Ставка", kRight, kPrice, {}},
        {173, 17, "paid", "Сумма", "Сумма", kRight, "#0.00", "Сумма"},
    };
    return c;
}

// A worker as the statements name and order them.
const QString kWorkerName = "coalesce(p.s_caption, 'Рабочий № '||l.w_id)";

QString quoted(const QString &text) {
    return "'" + text + "'";
}

// The totals of the worker: exact sums over the worker's lines, rounded once. Only the worker's
// last line carries them (where its footer reads them): thirty figures on every line cost the
// reading more than all the rest.
QString workerTotals() {
    const QString a = "l.amount", h = "l.hours";
    const QString last = "case when row_number() over last_line=1 then %1 end %2, ";
    auto money = [&](const QString &name, const QString &filter) {
        const QString exact = QString("coalesce(sum(%1)%2 over w,0)").arg(a, filter);
        return last.arg(kopecksSql(exact), name);
    };
    auto net = [&](const QString &name, const QString &filter, bool ofRounded) {
        // Without the regional factor as the detailed report by workers shows it: the household
        // lines divide their rounded amounts, the piece work and the whole the exact ones.
        const QString exact = QString("coalesce(sum(%1)%2 over w,0)").arg(a, filter);
        return last.arg(kopecksSql(withoutRegionalFactor(ofRounded ? kopecksSql(exact) : exact)), name);
    };
    auto hours = [&](const QString &name, const QString &filter) {
        return last.arg(QString("coalesce(sum(%1)%2 over w,0)").arg(h, filter), name);
    };
    QString s;
    const QString piece = " filter (where l.part=1)";
    s += hours("h_piece", piece) + money("t_piece", piece) + net("n_piece", piece, false);
    const struct {
        const char *name;
        int kind, night;
    } kinds[] = {{"7d", kHouseholdWork, 0},
                 {"7n", kHouseholdWork, 1},
                 {"8d", kAveragePieceWork, 0},
                 {"8n", kAveragePieceWork, 1}};
    for (const auto &k : kinds) {
        const QString f =
            QString(" filter (where l.part=2 and l.kind=%1 and l.night=%2)").arg(k.kind).arg(k.night);
        s += hours(QString("h") + k.name, f) + money(QString("t") + k.name, f) +
             net(QString("n") + k.name, f, true);
    }
    // The section's own total, on its last line, and what the lines in kopecks lack of it.
    const QString part = kopecksSql("sum(l.amount) over of_part");
    s += QString("case when row_number() over last_of_part=1 then %1 end t_part, "
                 "case when row_number() over last_of_part=1 then %1-sum(%2) over of_part end r_part, ")
             .arg(part, "l.kopecks");
    const QString back = " filter (where l.part=3)";
    s += hours("h_back", back) + money("t_back", back) + net("n_back", back, false);
    s += hours("h_all", "") + money("t_all", "") + net("n_all", "", false);
    s.chop(2);
    return s;
}
} // namespace

QString payStatementSql(PayStatementScope scope) {
    const bool oneWorker = scope == PayStatementScope::OneWorker,
               portion = scope == PayStatementScope::Portion;
    // A portion: its workers' lines only, found by index, and those whose name lies in its range.
    // The list prices and factors of the records' lines are shown.
    const QString workers = oneWorker ? "array[cast(:w1 as bigint)], null, false, true"
                            : portion ? "cast(:ids as bigint[]), null, :nulls=1, true"
                                      : "null, null, true, true";
    QStringList months;
    for (const QString &m : monthNames())
        months << quoted(m.toLower());
    const QString piece = pieceWorkSql("l.kind");
    const QString range = portion ? QString(" where (case when :nulls=1 then %1 is null else %1>=:lo_key and "
                                            "%1<=:hi_key end)")
                                        .arg(kWorkerName)
                                  : QString();
    // A record the warehouse has not accepted says so on its line ("не принято"), so that it can be
    // asked about before the month is closed. The lines' prices, factors and amounts are the pay
    // lines' own. Back pay is a line per month of origin, its exact amount rounded once; it has a
    // call of its own, where the planner drops the records' part of the lines.
    return QString(
               "with lines as (select l.w_id, case when " + piece +
               " then 1 else 2 end as part, l.d, case when " + piece +
               " then l.shift else l.night end as sort_shift, l.line_id, case when not " + piece +
               " then case when l.night=1 then 'ночь' else 'день' end when l.shift=4 then 'Переработка' else "
               "l.shift::text end as shift_text, case when " +
               piece + " then coalesce(izdel.marka,'') when l.kind=" + QString::number(kHouseholdLines) +
               " then 'Хоз. работы' else 'Среднесдельная' end as mark, case when " + piece +
               " then coalesce(vid_oper.vid,'') || case when l.kind=" + QString::number(kBrigadeLines) +
               " then '. ' || " + brigadeShareTextSql("bj", "bm", "l.kopecks") +
               " else '' end || case when " + acceptedMarkSql("l.accepted") +
               " then '' else ' (не принято)' end else coalesce(i.s_caption,'') end as work, "
               "coalesce(l.colour,0) as color, l.pieces as qty, l.defects, l.good, l.price, l.list_price, "
               "l.f_day, l.f_shift, l.amount, l.kopecks, l.hours, coalesce(l.work_type,0) as kind, l.night "
               "from accounts_dep.pay_lines(cast(:d1 as date), cast(:d2 as date), %1) l left join "
               "accounts_dep.izdel on izdel.id=l.product left join accounts_dep.oper on oper.id=l.operation "
               "left join accounts_dep.vid_oper on vid_oper.id=oper.vid left join cmn_classifier.item i on "
               "i.id=l.nom left join accounts_dep.brigade_job bj on l.kind=" +
               QString::number(kBrigadeLines) +
               " and bj.id=l.line_id left join accounts_dep.brigade_member bm on l.kind=" +
               QString::number(kBrigadeLines) + " and bm.job_id=l.line_id and bm.w_id=l.w_id where l.kind<>" +
               QString::number(kBackPayLines) +
               " union all select l.w_id, 3, l.origin, 0, min(l.line_id), '', 'Перерасчёт', 'за ' || "
               "(array[" +
               months.join(',') +
               "])[extract(month from l.origin)::int] || ' ' || extract(year from l.origin)::int, 0, null, "
               "null, null, null, null, null, null, sum(l.amount), " +
               kopecksSql("sum(l.amount)") +
               ", 0, 0, 0 from accounts_dep.pay_lines(cast(:d1 as date), cast(:d2 as date), %1) l where "
               "l.kind=" +
               QString::number(kBackPayLines) +
               " group by l.w_id, l.origin) "
               "select %3 as fio, l.w_id, l.part, "
               "case when l.part=3 then '' else to_char(l.d,'DD.MM.YYYY') end as d_text, l.shift_text, "
               "l.mark, l.work, l.color, "
               "l.qty, l.defects, l.good, l.price, l.list_price, l.f_day, l.f_shift, l.hours, l.amount, "
               "l.kopecks as paid, %2 "
               "from lines l left join cmn_contractor.person p on p.id=l.w_id%4 window w as (partition by "
               "l.w_id), last_line as (partition by l.w_id order by l.part desc, l.d desc, l.sort_shift "
               "desc, l.line_id desc), last_of_part as (partition by l.w_id, l.part order by l.d desc, "
               "l.sort_shift desc, l.line_id desc), of_part as (partition by l.w_id, l.part) "
               "order by fio, l.w_id, l.part, l.d, l.sort_shift, l.line_id")
        .arg(workers, workerTotals(), kWorkerName, range);
}

PortionedStatement payStatementStatement(const PayStatementRequest &request) {
    if (request.worker != 0)
        return {payStatementSql(PayStatementScope::OneWorker), payStatementParams(request), {}, {}};
    // The month's workers in the statements' order: every worker number with records at all by one
    // index step each, kept when it has records in the month; and those with entries.
    const QString keys =
        recordedNumbersSql("w_id") +
        QString(
            ", l as (select ids.w_id::numeric(15,0) as w_id from ids where exists (select 1 "
            "from accounts_dep.smena s where s.w_id=ids.w_id and s.data>=:d1 and s.data<:d2) union "
            "select f.id_p from accounts_dep.fatigue f where f.d_date>=:d3 and f.d_date<:d4 and f.id_o in "
            "(%2,%3) union select b.w_id from accounts_dep.back_pay b where b.paid_in>=:d3 and "
            "b.paid_in<:d4 and b.status in ('due','approved') union select m.w_id from "
            "accounts_dep.brigade_member m "
            "join accounts_dep.brigade_job j on j.id=m.job_id where j.data>=:d3 and j.data<:d4 union select "
            "null::numeric(15,0) where "
            "exists (select 1 from accounts_dep.smena s where s.w_id is null and s.data>=:d1 and "
            "s.data<:d2)) "
            "select distinct %1 as fio, l.w_id from l left join cmn_contractor.person p on p.id=l.w_id "
            "order by fio, l.w_id")
            .arg(kWorkerName)
            .arg(kHouseholdWork)
            .arg(kAveragePieceWork);
    return {payStatementSql(PayStatementScope::All), payStatementParams(request), keys,
            payStatementSql(PayStatementScope::Portion)};
}

SqlParams payStatementParams(const PayStatementRequest &request) {
    const QDate first(request.year, request.month, 1);
    const QDate next = first.addMonths(1);
    SqlParams p{{"d1", first}, {"d2", next}, {"d3", first}, {"d4", next}};
    if (request.worker != 0)
        p << QPair<QString, QVariant>{"w1", QVariant::fromValue<qint64>(request.worker)}
          << QPair<QString, QVariant>{"w2", QVariant::fromValue<qint64>(request.worker)};
    return p;
}

QString monthClosingText(Database &db, int month, int year) {
    const MonthClosing c = monthClosing(db, month, year);
    return c.closed ? QStringLiteral("Месяц закрыт ") + sqlDate(c.at.date())
                    : QStringLiteral("Предварительный: месяц не закрыт");
}

static QString monthText(const PayStatementRequest &request) {
    return monthNames().value(request.month - 1) + QString(" %1 г.").arg(request.year);
}

QString payStatementTitle(const PayStatementRequest &request) {
    QString title = QStringLiteral("Расчетные листки за ") + monthText(request);
    if (request.worker != 0)
        title += QStringLiteral(" - ") + request.workerName;
    return title;
}

ReportLayout payStatementLayout(const PayStatementRequest &request, const QString &closingText,
                                const QDate &printed, const QString &dataNote) {
    ReportLayout l;
    l.name = "PayStatements";
    const QString heading = QStringLiteral("Расчетный листок за ") + monthText(request);

    // The worker: on the first page of the statement and again on each page it goes on to.
    ReportGroup worker;
    worker.expression = "w_id";
    worker.startsNewPage = true;
    worker.repeatsOnEachPage = true;
    worker.sectionTitle = "fio + ' (таб. № ' + STR(w_id) + ') - " +
                          QString(monthNames().value(request.month - 1) + " %1").arg(request.year) + "'";
    worker.header.height = 16;
    worker.header.items << label(heading, QRectF(0, 0, 125, 7), 12, true)
                        << label("Дата печати: " + sqlDate(printed) +
                                     (dataNote.isEmpty() ? QString() : ". " + dataNote),
                                 QRectF(125, 0, W - 125, 7), 9, false, kRight)
                        << field("fio + '   таб. № ' + STR(w_id)", QRectF(0, 7, 125, 7), 11, true)
                        << label(closingText, QRectF(125, 7, W - 125, 7), 9, true, kRight);

    // Records, then entries: each section heads the columns its way.
    ReportGroup part;
    part.expression = "part";
    part.repeatsOnEachPage = true;
    part.header.height = 11;
    {
        ReportItem caption = field("IF(part=1,'Сдельная работа',IF(part=2,'Хоз. работы и работа по "
                                   "среднесдельной','Перерасчёт за прошлые месяцы'))",
                                   QRectF(0, 0, W, 6), 10, true);
        caption.background = kGroupBackground;
        part.header.items << caption;
    }
    for (const Column &c : columns()) {
        ReportItem h =
            field(QString("IF(part=1,%1,IF(part=2,%2,%3))")
                      .arg(quoted(c.pieceHeading), quoted(c.entryHeading), quoted(c.backPayHeading)),
                  QRectF(c.x, 6, c.w, 5), 8, true, kCenter);
        h.background = kTitleBackground;
        h.frame = FrameBottom;
        part.header.items << h;
    }
    part.footer.height = 6;
    // Under the columns of hours, pieces, defects, good pieces and amount.
    auto total = [](const QString &expression, int from, int to, Qt::Alignment align,
                    const QString &mask = {}, double top = 0.5) {
        const Column &first = columns()[from], &last = columns()[to];
        ReportItem item =
            field(expression, QRectF(first.x, top, last.x + last.w - first.x, 5), 8, true, align, mask);
        item.background = kTotalBackground;
        return item;
    };
    part.footer.items << total("IF(part=1,'Итого по сдельной работе',IF(part=2,'Итого по хоз. работам и "
                               "среднесдельной','Итого перерасчёт'))",
                               0, 4, kLeft)
                      << total("sum(hours)", 5, 5, kCenter)
                      << total("IF(part=1,STR(sum(qty)),'')", 6, 6, kCenter)
                      << total("IF(part=1,STR(sum(defects)),'')", 7, 7, kCenter)
                      << total("IF(part=1,STR(sum(good)),'')", 8, 8, kCenter) << total("''", 9, 11, kCenter)
                      << total("t_part", 12, 12, kRight, "#0.00");
    // The lines in kopecks may add up to a kopeck or so off the exact total: the line that says
    // so makes the column add up to the total printed under it.
    part.beforeFooter = roundingBand("r_part", QRectF(columns()[2].x, 0, 60, ROW),
                                     QRectF(columns()[12].x, 0, columns()[12].w, ROW), 8, false, kRight);
    // The month's totals go to a new page with the statement's last lines, never alone.
    worker.keepLinesWithFooter = 2;

    // The month's totals: as "Табель сделка", the household views, "Общий табель" and the detailed
    // report by workers give them.
    ReportBand &f = worker.footer;
    const double top = 3;
    f.items << label("Итоги месяца", QRectF(0, top, 100, 5), 10, true)
            << label("Часы", QRectF(100, top, 25, 5), 8, true, kCenter)
            << label("Сумма (р.)", QRectF(125, top, 32, 5), 8, true, kCenter)
            << label("Сумма без р/к (р.)", QRectF(157, top, 33, 5), 8, true, kCenter);
    const struct {
        QString caption, key;
    } rows[] = {{"Сдельная работа", "_piece"},
                {"Хоз. работы (дн.)", "7d"},
                {"Хоз. работы (нч.)", "7n"},
                {"Ср. сдельная (дн.)", "8d"},
                {"Ср. сдельная (нч.)", "8n"},
                {"Перерасчёт", "_back"},
                {"Итого", "_all"}};
    double y = top + 5;
    for (const auto &r : rows) {
        const bool whole = r.key == "_all";
        const double pt = whole ? 10 : 9;
        auto cell = [&](const QString &expression, double x, double w, const QString &mask) {
            ReportItem item = field(expression, QRectF(x, y, w, 5), pt, whole, kCenter, mask);
            item.background = kTotalBackground;
            if (whole)
                item.frame = FrameTop;
            return item;
        };
        ReportItem caption = label(r.caption, QRectF(40, y, 60, 5), pt, true);
        if (whole)
            caption.frame = FrameTop;
        f.items << caption << cell("h" + r.key, 100, 25, "") << cell("t" + r.key, 125, 32, "#0.00")
                << cell("n" + r.key, 157, 33, "#0.00");
        y += 5;
    }
    // What the factors of a price mean (numbers in the workstation's form, as on the lines).
    f.items << field(QString("'Цена = расценка × коэф.: ×' + STR(%1) + ' - выходной день, ×' + STR(%2) + ' - "
                             "третья смена или ночь, ×' + STR(%3) + ' - переработка.'")
                         .arg(dayOffFactor(true))
                         .arg(shiftFactor(3))
                         .arg(shiftFactor(4)),
                     QRectF(0, y + 1, W, 4.5), 8, false, kLeft);
    f.height = y + 6;
    l.groups << worker << part;

    l.detail.height = ROW;
    for (const Column &c : columns())
        l.detail.items << field(c.field, QRectF(c.x, 0, c.w, ROW), 8, false, c.align, c.mask);

    l.pageFooter.height = 5;
    l.pageFooter.items << label(heading, QRectF(0, 0, 120, 5), 8)
                       << field("'стр. ' + STR(GROUPPAGE) + ' из ' + STR(GROUPPAGES)",
                                QRectF(W - 40, 0, 40, 5), 8, false, kRight);
    return l;
}

PreparedReport preparePayStatements(Database &db, const PayStatementRequest &request) {
    QueryRows rows(db, payStatementStatement(request));
    return prepareReport(
        payStatementLayout(request, monthClosingText(db, request.month, request.year), today()), rows);
}

namespace {
PayStatementRequest requestOf(const TForm18 &window) {
    PayStatementRequest r;
    r.month = window.statementMonth();
    r.year = window.statementYear();
    if (window.OneWorker->isChecked()) {
        r.worker = window.StatementWorker;
        r.workerName = window.WorkerEdit->text();
    }
    return r;
}

// A month without lines has no statements: said, rather than an empty page shown.
bool saidNothingToShow(const PreparedReport &report, const PayStatementRequest &request) {
    if (!report.sections.isEmpty())
        return false;
    showInfo(
        request.worker != 0
            ? QStringLiteral("У рабочего %1 за %2 нет ни записей смен, ни хоз. работ: расчетного листка нет.")
                  .arg(request.workerName, monthText(request))
            : QStringLiteral("За %1 нет ни записей смен, ни хоз. работ: расчетных листков нет.")
                  .arg(monthText(request)),
        QStringLiteral("Расчетные листки"));
    return true;
}
} // namespace

void runPayStatements(TForm18 &window) {
    if (window.statementYearRefused())
        return;
    const PayStatementRequest request = requestOf(window);
    if (window.OneWorker->isChecked() && request.worker == 0) {
        showError(QStringLiteral("Выберите рабочего кнопкой «Выбрать…» или отметьте «Все рабочие»."),
                  QStringLiteral("Расчетные листки"));
        return;
    }
    TDataModule6 &dm = *forms().DataModule6;
    const TDataModule6::ReportsSource source = dm.reportsSource();
    const QString title = payStatementTitle(request);
    const ReportLayout layout = payStatementLayout(
        request, monthClosingText(dm.ADO_DB, request.month, request.year), today(), source.dataNote);
    if (const auto &previewer = TForm18::previewer()) {
        WaitCursor wait;
        QueryRows rows(dm.reportsDatabase(), payStatementStatement(request));
        const PreparedReport report = prepareReport(layout, rows);
        if (!saidNothingToShow(report, request))
            previewer(report, title);
        return;
    }
    auto rows = std::make_unique<BackgroundRows>(source.connectionString, payStatementStatement(request));
    if (!waitForStatement(*rows, title))
        return;
    rows->throwIfFailed();
    auto preparation = std::make_unique<ReportPreparation>(layout, std::move(rows));
    {
        WaitCursor wait;
        preparation->makeFirstPage();
    }
    if (preparation->finished() && saidNothingToShow(preparation->report(), request))
        return;
    previewReport(std::move(preparation), title);
}

void attachPayStatements(TForm18 &window) {
    TForm5 &workers = *forms().Form5;
    workers.pickTargets[kPickerMode] = [&window](Id id, const QString &fio) {
        window.setStatementWorker(id, fio);
    };
    window.pickWorker = [&workers] { workers.pick(kPickerMode); };
    window.payStatements = [&window] { runPayStatements(window); };
}
