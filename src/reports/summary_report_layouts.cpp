#include "reports/summary_report_layouts.h"

#include "core/money_rule.h"
#include "reports/printed_style.h"

namespace {
constexpr double W = kPortraitWidthMm;
constexpr double ROW = 5;
const Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
const Qt::Alignment kCenter = Qt::AlignCenter;
const Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;

const QString kKind = "IF(naimen=0,'Готовая продукция','Заготовки')";

// A line's exact piece money in millionths of a rouble, a whole number: the report's sums of them
// are exact (a sum of binary fractions is not, and a half-kopeck could flip), so that a worker's
// and the report's totals are the exact sums rounded once, as every other view gives them.
const QString kExactMillionths = "round(sum(smena.amount)*1000000)::bigint as summa_e6";
const QString kExact = "sum(summa_e6)/1000000";
// The line that says how much the lines in kopecks lack of the exact total under them.
ReportBand roundingLine(const QString &linesInKopecks, double captionX, QRectF amountMm, double pt) {
    return roundingBand(QString("ROUND(%1,2) - ROUND(%2,2)").arg(kExact, linesInKopecks),
                        QRectF(captionX, 0, 40, amountMm.height()), amountMm, pt, true, Qt::AlignCenter);
}
const QString kColour = "if(color>0,if(color=1,' (грунт)',' (RAL: '+STR(color)+')'),' ')";

QRectF at(double x, double w, double row = 0) {
    return QRectF(x, row * ROW, w, ROW);
}

ReportItem total(const QString &expression, QRectF mm, double pt, const QString &mask = {}) {
    ReportItem item = field(expression, mm, pt, true, kCenter, mask);
    item.background = kTotalBackground;
    return item;
}

// What all four share: the title band, the 2-pixel spacer, the framed report footer and the page
// number at the foot of every page.
ReportLayout common(const QString &name, const QString &title, double titlePt = 10) {
    ReportLayout l;
    l.name = name;
    l.reportHeader.height = 8;
    l.reportHeader.background = kTitleBackground;
    l.reportHeader.items << label(title, QRectF(0, 0, W, 8), titlePt, true);
    l.child.height = 0.5;
    l.reportFooter.background = kReportFooterBackground;
    l.reportFooter.frame = FrameAll;
    l.pageFooter.height = ROW;
    l.pageFooter.items << field("'Страница ' + STR(PAGENUMBER)", QRectF(W - 40, 0, 40, ROW), 8, false,
                                kRight);
    return l;
}

// The workers with records in the period (data1, data2), in the order of the worker reports: every
// worker number with records, kept when it has records in the period.
QString workerKeys() {
    // Workers with records in the period, and members of its brigade jobs.
    return recordedNumbersSql("w_id") +
           ", period as (select cast(:data1 as date) as first, cast(:data2 as date) as after) "
           "select distinct person.s_caption fio, k.w_id from (select ids.w_id::numeric as w_id from ids, "
           "period "
           "where exists (select 1 from accounts_dep.smena s where s.w_id=ids.w_id and s.data<period.after "
           "and "
           "s.data>=period.first) union select m.w_id from accounts_dep.brigade_member m join "
           "accounts_dep.brigade_job j on j.id=m.job_id, period where j.data<period.after and "
           "j.data>=period.first) k join cmn_contractor.person person on "
           "k.w_id=accounts_dep.code_as_id(s_code) "
           "order by fio, w_id";
}

// A worker report's statement kept to a portion of workers: their records and their household
// sums only (by index), and the groups whose name lies in the portion's range. The range is asked
// of the groups (a name's min is the name), not of the persons: the planner then joins all persons
// at once instead of guessing that few match and going through the records once per person.
// Each fragment must be in the statement once; its replacement keeps it.
QString restricted(const QStringList &lines, const QList<QPair<QString, QString>> &replacements) {
    QString sql = lines.join('\n');
    for (const auto &r : replacements) {
        Q_ASSERT(sql.count(r.first) == 1 && r.second.contains(r.first));
        sql.replace(r.first, r.second);
    }
    return sql;
}
// The pay lines of a period as the statements call them, without the closing parenthesis: a
// portion adds its workers or products to the call, so that their lines are found by index.
QString linesCall(const QString &first, const QString &after) {
    return QString("accounts_dep.pay_lines(cast(:%1 as date), cast(:%2 as date)").arg(first, after);
}
const QString kPieceLinesCall = linesCall("data1", "data2");
const QString kOrder = "order by fio,";
const QString kPortionNames =
    "having (case when :nulls=1 then min(s_caption) is null else min(s_caption)>=:lo_key "
    "and min(s_caption)<=:hi_key end) " +
    kOrder;
// A period's lines kept to the portion's workers.
QPair<QString, QString> linesOfPortion(const QString &call) {
    return {call, call + ", cast(:ids as bigint[])"};
}

// The products with records in the period (data1, data2) in the order of the product reports:
// by their group's caption, then by what else sets a product's lines apart (the mark in the
// detailed report; the mass in the summary, whose lines are per group, kind, operation, colour
// and mass, so that products of one group and mass are never in two portions; equal masses
// written differently, 1.0 and 1.00, get one rank). Every product number with records, kept when
// it has records in the period. A product has
// one group, mark and mass, so its number alone keeps its lines in a portion.
QString productKeys(bool byMark) {
    return recordedNumbersSql("i_id") +
           QString(
               "select izdel.nom, %1, izdel.id from ids join accounts_dep.izdel on izdel.id=ids.i_id where "
               "exists (select 1 from accounts_dep.smena s where s.i_id=ids.i_id and s.data<:data2 and "
               "s.data>=:data1) order by izdel.nom, %2, izdel.id")
               .arg(byMark ? "izdel.marka" : "dense_rank() over (order by izdel.massa)::text",
                    byMark ? "izdel.marka" : "izdel.massa");
}
SummaryReport portionedByProducts(SummaryReport r, bool byMark, const QString &period) {
    r.keysSql = productKeys(byMark);
    r.portionSql = restricted(r.sql, {{period, period + " and smena.i_id = any(cast(:ids as bigint[]))"}});
    return r;
}
// The same over a statement of pay lines: the portion's products go into the call.
SummaryReport linesPortionedByProducts(SummaryReport r, bool byMark) {
    r.keysSql = productKeys(byMark);
    r.portionSql = restricted(r.sql, {{kPieceLinesCall, kPieceLinesCall + ", null, cast(:ids as bigint[])"}});
    return r;
}

// The persons as the worker reports join them, by the number their code reads as.
const QString kPersonsAs = "person as ";
const QString kPersonsFrom = "from cmn_contractor.person";
const QString kPersons =
    kPersonsAs + "(select s_caption, accounts_dep.code_as_id(s_code) as code " + kPersonsFrom + ")";

SummaryReport portionedByWorkers(SummaryReport r, QList<QPair<QString, QString>> replacements) {
    r.keysSql = workerKeys();
    replacements << linesOfPortion(kPieceLinesCall) << QPair<QString, QString>{kOrder, kPortionNames};
    // A portion's persons are looked up by the index on their number, once and first: the lines'
    // workers have no statistics, and the planner otherwise read every person of the company's
    // list, each code through a regular expression, for every portion.
    replacements << QPair<QString, QString>{kPersonsAs, kPersonsAs + "materialized "}
                 << QPair<QString, QString>{
                        kPersonsFrom,
                        kPersonsFrom + " where accounts_dep.code_as_id(s_code)=any(cast(:ids as numeric[]))"};
    r.portionSql = restricted(r.sql, replacements);
    return r;
}
} // namespace

QString recordedNumbersSql(const QString &column) {
    return QString(
               "with recursive ids(%1) as (select min(%1) from accounts_dep.smena union all select (select "
               "min(s.%1) from accounts_dep.smena s where s.%1>ids.%1) from ids where ids.%1 is not null) ")
        .arg(column);
}

const QString &colourTextExpression() {
    return kColour;
}

// The household sums of the worker reports are summed once per worker (and group) over the period
// in WITH parts and joined to the grouped records, instead of a subquery for every output row:
// the same rows and numbers, a year's report in seconds. Piece money is summed from the exact
// unit prices (the price is a double, but stored to 4 decimals): a float sum depends on the order
// of the rows, which the plan may change, and a half-cent could then flip.
const SummaryReport &TForm16() {
    const QString piece = pieceWorkSql("smena.kind"), notPiece = pieceWorkSql("kind", false),
                  household = QString::number(kHouseholdLines), average = QString::number(kAveragePieceLines);
    static const SummaryReport r = portionedByWorkers(
        {
            "TForm16",
            "t_Report",
            {"with " + kPersons + ",",
             "f as (select w_id as id_p, nom as id_nom, sum(amount) filter (where kind=" + household +
                 ") s7, ",
             "sum(amount) filter (where kind=" + average + ") s8, sum(amount) s78 from " +
                 linesCall("data3", "data4") + ") where " + notPiece + " group by w_id, nom),",
             // A worker's sum of all groups: the lines are read once for both.
             "w as (select id_p, sum(s78) s78 from f group by id_p),",
             "a as (select coalesce(sum(amount) filter (where kind=" + household +
                 "),0)::numeric(10,2) f_sum7_all, ",
             "coalesce(sum(amount) filter (where kind=" + average + "),0)::numeric(10,2) f_sum8_all, ",
             "coalesce(sum(amount) filter (where kind=" + household + "),0) f_7_all, ",
             "coalesce(sum(amount) filter (where kind=" + average + "),0) f_8_all from " +
                 linesCall("data7", "data8") + ") where " + notPiece + ")",
             "select person.s_caption fio, sum(smena.good)::numeric(10,2) as kolvo,vid_oper.vid, ",
             "sum(smena.amount)::numeric(10,2) as summa,izdel.nom, oper.naimen, smena.colour as color,",
             kExactMillionths + ", coalesce(w.s78,0) f_e78, a.f_7_all, a.f_8_all,",
             "smena.w_id, izdel.id_nom, coalesce(f.s7,0)::numeric(10,2) f_sum7, "
             "coalesce(f.s8,0)::numeric(10,2) "
             "f_sum8, ",
             "coalesce(w.s78,0)::numeric(10,2) f_sum78, a.f_sum7_all, a.f_sum8_all",
             "from " + kPieceLinesCall + ") smena join person on smena.w_id=person.code ",
             "join accounts_dep.izdel on izdel.id=smena.product join accounts_dep.oper on "
             "oper.id=smena.operation ",
             "join accounts_dep.vid_oper on vid_oper.id=oper.vid ",
             "left join f on f.id_p=smena.w_id and f.id_nom=izdel.id_nom left join w on w.id_p=smena.w_id "
             "cross "
             "join a",
             "where " + piece,
             "group by fio, izdel.nom, vid_oper.vid, smena.w_id, izdel.id_nom, oper.naimen, smena.colour, "
             "f.s7, "
             "f.s8, "
             "w.s78, ",
             "a.f_sum7_all, a.f_sum8_all, a.f_7_all, a.f_8_all",
             "order by fio, smena.w_id, izdel.nom, izdel.id_nom"},
            8,
            "   Отчет по рабочим за период с ",
            {},
            {},
        },
        {linesOfPortion(linesCall("data3", "data4"))});
    return r;
}

const SummaryReport &TForm17() {
    static const SummaryReport r = portionedByProducts(
        {
            "TForm17",
            "t_Report",
            {"select sum(made.good)::numeric as kolvo, vid_oper.vid,",
             "izdel.nom, oper.naimen, color,  round((izdel.massa*sum(made.good))::numeric,2) as mass",
             // The period's pieces are summed per product, operation and colour first, and the few
             // sums joined to the names: over the union of records and jobs the planner has no
             // statistics, and sorted a year's rows on disk to group them.
             "from (select smena.i_id, smena.o_id, smena.color, sum(smena.kol_vo-smena.brak) as good from "
             "(select s.data, s.i_id, s.o_id, s.kol_vo, s.brak, s.color from accounts_dep.smena s union all "
             "select j.data, j.i_id, j.o_id, j.kol_vo, j.brak, j.color from accounts_dep.brigade_job j) "
             "smena "
             "where smena.data<:data2 and smena.data>=:data1 group by smena.i_id, smena.o_id, smena.color) "
             "made,"
             "accounts_dep.izdel,accounts_dep.vid_oper, accounts_dep.oper where izdel.id=made.i_id "
             "and vid_oper.id=oper.vid",
             "and oper.id=made.o_id",
             "group by izdel.nom,color, oper.naimen, vid_oper.vid, izdel.massa order by izdel.nom"},
            2,
            "   Отчет по продукции за период с ",
            {},
            {},
        },
        false, "smena.data<:data2 and smena.data>=:data1");
    return r;
}

QStringList summaryExportSql() {
    QStringList sql = TForm17().sql;
    sql[1] = "izdel.nom, oper.naimen, color,izdel.massa*sum(made.good) as mass ";
    return sql;
}

const SummaryReport &TForm20() {
    const QString piece = pieceWorkSql("smena.kind"), notPiece = pieceWorkSql("kind", false),
                  household = QString::number(kHouseholdLines), average = QString::number(kAveragePieceLines);
    static const SummaryReport r = portionedByWorkers(
        {
            "TForm20",
            "w_Report",
            {"with " + kPersons + ",",
             "f as (select w_id as id_p, ",
             "sum(amount) filter (where kind=" + household + " and night=0) f_sum7,",
             "sum(amount) filter (where kind=" + household + " and night=1) f_sum7_n,",
             "sum(amount) filter (where kind=" + average + " and night=0) f_sum8,",
             "sum(amount) filter (where kind=" + average + " and night=1) f_sum8_n,",
             "sum(hours) filter (where kind=" + household + " and night=0) f_sum7h,",
             "sum(hours) filter (where kind=" + household + " and night=1) f_sum7h_n,",
             "sum(hours) filter (where kind=" + average + " and night=0) f_sum8h,",
             "sum(hours) filter (where kind=" + average + " and night=1) f_sum8h_n, ",
             "sum(amount) f_all ",
             "from " + linesCall("data3", "data4") + ") where " + notPiece + " group by w_id)",
             "select s_caption fio, izdel.marka, vid_oper.vid, oper.naimen, sum(smena.hours) as sum_time,",
             "round(sum(smena.pieces), 2)::numeric as kolvo, sum(smena.defects) as brk, sum(smena.amount) as "
             "summa, ",
             "smena.colour as color, sum(smena.bonus*smena.amount/100) as s_prize, smena.w_id,",
             kExactMillionths + ",",
             "coalesce(f.f_sum7,0)::numeric(10,2) f_sum7, coalesce(f.f_sum7_n,0)::numeric(10,2) f_sum7_n, "
             "coalesce(f.f_sum8,0)::numeric(10,2) f_sum8, coalesce(f.f_sum8_n,0)::numeric(10,2) f_sum8_n, ",
             "coalesce(f.f_sum7h,0)::numeric(10,2) f_sum7h, coalesce(f.f_sum7h_n,0)::numeric(10,2) "
             "f_sum7h_n, "
             "coalesce(f.f_sum8h,0)::numeric(10,2) f_sum8h, coalesce(f.f_sum8h_n,0)::numeric(10,2) "
             "f_sum8h_n, "
             "coalesce(f.f_all,0) f_all",
             "from " + kPieceLinesCall + ") smena join person on smena.w_id=person.code ",
             "join accounts_dep.izdel on smena.product=izdel.id join accounts_dep.oper on "
             "smena.operation=oper.id ",
             "join accounts_dep.vid_oper on oper.vid=vid_oper.id left join f on f.id_p=smena.w_id ",
             "where " + piece + " ",
             "group by fio, marka,vid_oper.vid, oper.naimen, smena.colour, smena.w_id, f.f_sum7, f.f_sum7_n, "
             "f.f_sum8, f.f_sum8_n, ",
             "f.f_sum7h, f.f_sum7h_n, f.f_sum8h, f.f_sum8h_n, f.f_all ",
             "order by fio, smena.w_id, marka, vid_oper.vid, oper.naimen"},
            4,
            "   Детальный отчет по рабочим за период с ",
            {},
            {},
        },
        {linesOfPortion(linesCall("data3", "data4"))});
    return r;
}

const SummaryReport &TForm21() {
    static const SummaryReport r = linesPortionedByProducts(
        {
            "TForm21",
            "i_Report",
            {"select izdel.marka, vid_oper.vid vid, oper.naimen, izdel.nom,",
             "round(sum(smena.pieces), 2)::numeric as kolvo, sum(smena.defects) as brk, ",
             "sum(smena.amount) as summa, smena.colour as color, "
             "round((izdel.massa*round(sum(smena.pieces), 2))::numeric,2) "
             "as mass ",
             "from " + kPieceLinesCall + ") smena join accounts_dep.oper on smena.operation=oper.id ",
             "join accounts_dep.izdel on smena.product=izdel.id join accounts_dep.vid_oper on "
             "oper.vid=vid_oper.id ",
             "where " + pieceWorkSql("smena.kind") +
                 " group by izdel.nom, marka, vid_oper.vid, oper.naimen, smena.colour,massa ",
             "order by izdel.nom,marka, vid_oper.vid, oper.naimen"},
            2,
            "   Детальный отчет по продукции за период с ",
            {},
            {},
        },
        true);
    return r;
}

ReportLayout SummaryReport::layout(const QString &title) const {
    if (name == "TForm17") {
        // kind | operation | colour | boxes | quantity
        ReportLayout l = common(name, title);
        l.reportHeader.height = 13;
        l.reportHeader.items << label("Коробки", at(130, 30, 1.6), 9, true, kCenter)
                             << label("Количество", at(160, 30, 1.6), 9, true, kCenter);
        ReportGroup nom;
        nom.expression = "nom";
        nom.header.height = 6;
        nom.header.background = kGroupBackground;
        nom.header.items << field("nom", QRectF(0, 0, W, 6), 10, true);
        nom.footer.height = ROW;
        nom.footer.items << total("sum(mass)", at(130, 30), 9) << total("sum(kolvo)", at(160, 30), 9);
        l.groups << nom;
        l.detail.height = ROW;
        l.detail.items << field(kKind, at(0, 45)) << field("vid", at(45, 50), 9, false, kCenter)
                       << field(kColour, at(95, 35)) << field("mass", at(130, 30), 9, false, kCenter)
                       << field("kolvo", at(160, 30), 9, false, kCenter);
        l.reportFooter.height = 6;
        l.reportFooter.items << label("Итого:", QRectF(0, 0, 40, 6), 11, true)
                             << field("sum(mass)", QRectF(130, 0, 30, 6), 11, true, kCenter, "#0")
                             << field("sum(kolvo)", QRectF(160, 0, 30, 6), 11, true, kCenter);
        return l;
    }
    if (name == "TForm21") {
        // mark | operation | colour | kind | defects | boxes | quantity | amount
        ReportLayout l = common(name, title, 9);
        l.reportHeader.height = 13;
        l.reportHeader.items << label("Брак", at(115, 15, 1.6), 9, true, kCenter)
                             << label("Коробки", at(130, 20, 1.6), 9, true, kCenter)
                             << label("Кол-во", at(150, 20, 1.6), 9, true, kCenter)
                             << label("Сумма", at(170, 20, 1.6), 9, true, kCenter);
        ReportGroup nom;
        nom.expression = "nom";
        nom.header.height = 6;
        nom.header.background = kGroupBackground;
        nom.header.items << field("nom", QRectF(0, 0, W, 6), 10, true);
        nom.footer.height = ROW;
        nom.footer.items << total("sum(brk)", at(115, 15), 9) << total("sum(mass)", at(130, 20), 9, "#0.00")
                         << total("sum(kolvo)", at(150, 20), 9)
                         << total("sum(summa)", at(170, 20), 9, "#0.00");
        l.groups << nom;
        l.detail.height = ROW;
        l.detail.items << field("marka", at(0, 35)) << field("vid", at(35, 35))
                       << field("color", at(70, 15), 9, false, kCenter) << field(kKind, at(85, 30))
                       << field("brk", at(115, 15), 9, false, kCenter)
                       << field("mass", at(130, 20), 9, false, kCenter)
                       << field("kolvo", at(150, 20), 9, false, kCenter)
                       << field("summa", at(170, 20), 9, false, kCenter, "#0.000");
        l.reportFooter.height = 6;
        l.reportFooter.items << label("Итого:", QRectF(0, 0, 40, 6), 11, true)
                             << field("sum(brk)", QRectF(115, 0, 15, 6), 11, true, kCenter)
                             << field("sum(mass)", QRectF(130, 0, 20, 6), 11, true, kCenter)
                             << field("sum(kolvo)", QRectF(150, 0, 20, 6), 11, true, kCenter)
                             << field("sum(summa)", QRectF(170, 0, 20, 6), 11, true, kCenter, "#0.00");
        return l;
    }
    if (name == "TForm16") {
        // kind | operation | colour | quantity | amount | amount without the regional factor
        ReportLayout l = common(name, title);
        // Workers and groups are told apart by id: two of the same name (relatives) print apart.
        ReportGroup worker;
        worker.expression = "t_Report.w_id";
        worker.header.height = 6;
        worker.header.background = kGroupBackground;
        worker.header.items << field("fio", QRectF(0, 0, 150, 6), 10, true)
                            << label("Сумма без Р/К", QRectF(160, 0, 30, 6), 9, true, kCenter);
        worker.footer.height = 2 * ROW;
        worker.footer.frame = FrameBottom;
        // Money with two decimals, as everywhere it is money; each of the two rows says what it
        // sums (the columns: with and without the regional factor). The worker's month is the
        // exact sum rounded once; where the lines in kopecks add up otherwise, a line says by how
        // much.
        worker.beforeFooter = roundingLine("sum(summa)", 60, at(130, 30), 9);
        const QString all = "(" + kExact + " + f_e78)";
        worker.footer.items << label("Сдельная работа:", at(60, 70), 9, true)
                            << total(kExact, at(130, 30), 9, "#0.00")
                            << total(withoutRegionalFactor(kExact), at(160, 30), 9, "#0.00")
                            << label("Всего с хоз. работами:", at(60, 70, 1), 9, true)
                            << total(all, at(130, 30, 1), 9, "#0.00")
                            << total(withoutRegionalFactor(all), at(160, 30, 1), 9, "#0.00");
        ReportGroup nom;
        nom.expression = "t_Report.id_nom";
        nom.header.height = 6;
        nom.header.items << field("nom", QRectF(0, 0, W, 6), 10, true);
        nom.footer.height = 2 * ROW;
        nom.footer.items
            << label("Хоз.р.:", at(0, 15), 9, true) << total("f_sum7", at(15, 25), 9, "#0.00")
            << label("Ср. сд.:", at(42, 15), 9, true) << total("f_sum8", at(57, 25), 9, "#0.00")
            << total("sum(kolvo)", at(110, 20), 9) << total("sum(summa)", at(130, 30), 9, "#0.00")
            << total(withoutRegionalFactor(kExact), at(160, 30), 9, "#0.00")
            << label("Итого:", at(0, 15, 1), 9, true)
            << total("sum(summa) + t_Report.f_sum7 + t_Report.f_sum8", at(130, 30, 1), 9, "#0.00")
            << total(withoutRegionalFactor("(" + kExact + " + t_Report.f_sum7+ t_Report.f_sum8)"),
                     at(160, 30, 1), 9, "#0.00");
        l.groups << worker << nom;
        l.detail.height = ROW;
        l.detail.items << field(kKind, at(0, 40)) << field("vid", at(40, 40), 9, false, kCenter)
                       << field(kColour, at(80, 30)) << field("kolvo", at(110, 20), 9, false, kCenter)
                       << field("summa", at(130, 30), 9, false, kCenter, "#0.00");
        l.beforeReportFooter = roundingLine("sum(summa)", 0, QRectF(120, 0, 35, 6), 11);
        l.reportFooter.height = 4 * 6;
        const struct {
            QString caption, amount;
        } lines[] = {{"", kExact},
                     {"Хоз.р.:", "f_sum7_all"},
                     {"Ср.сд.:", "f_sum8_all"},
                     {"Итого:", "(" + kExact + " + f_7_all + f_8_all)"}};
        for (int i = 0; i < 4; ++i) {
            const double y = i * 6;
            if (!lines[i].caption.isEmpty())
                l.reportFooter.items << label(lines[i].caption, QRectF(0, y, 40, 6), 11, true);
            const QString perFactor = withoutRegionalFactor(lines[i].amount);
            l.reportFooter.items << field(lines[i].amount, QRectF(120, y, 35, 6), 11, true, kCenter, "#0.00")
                                 << field(perFactor, QRectF(155, y, 35, 6), 11, true, kCenter, "#0.00");
        }
        return l;
    }
    // TForm20: mark | operation | colour | kind | hours | defects | quantity | amount
    ReportLayout l = common(name, title);
    ReportGroup worker;
    worker.expression = "w_id";
    worker.header.height = 6;
    worker.header.background = kGroupBackground;
    worker.header.items << field("fio", QRectF(0, 0, 115, 6), 10, true)
                        << label("Часы", QRectF(115, 0, 15, 6), 9, true, kCenter)
                        << label("Брак", QRectF(130, 0, 15, 6), 9, true, kCenter)
                        << label("Количество", QRectF(145, 0, 20, 6), 9, true, kCenter)
                        << label("Сумма", QRectF(165, 0, 25, 6), 9, true, kCenter);
    ReportBand &f = worker.footer;
    // The lines are printed in kopecks, the worker's total is the exact sum rounded once.
    worker.beforeFooter = roundingLine("sum(ROUND(summa,2))", 110, QRectF(165, 0, 25, 4.5), 8);
    f.items << total("sum(brk)", at(130, 15), 9) << total("sum(kolvo)", at(145, 20), 9)
            << total(kExact, at(165, 25), 9, "#0.00");
    f.items << label("Часы", at(110, 20, 1), 8, true, kCenter)
            << label("Сумма с р/к (р.)", at(130, 30, 1), 8, true, kCenter)
            << label("Сумма без р/к (р.)", at(160, 30, 1), 8, true, kCenter);
    // The worker's money is the exact sum of all its lines, rounded once (f_all: the household and
    // average-piece entries unrounded); the four household lines above it are each rounded, and
    // adding those could be a kopeck off.
    const QString amount = kExact + "+w_Report.f_all";
    const QString hours = "sum(sum_time)+f_sum7h+f_sum7h_n+f_sum8h+f_sum8h_n";
    const struct {
        QString caption, hours, amount, without, mask;
    } rows[] = {
        {"Хоз. раб. (дн.)", "f_sum7h", "f_sum7", withoutRegionalFactor("f_sum7"), "#0.00"},
        {"Хоз. раб. (нч.)", "f_sum7h_n", "f_sum7_n", withoutRegionalFactor("f_sum7_n"), "#0.00"},
        {"Ср. сд. (дн.)", "f_sum8h", "f_sum8", withoutRegionalFactor("f_sum8"), "#0.00"},
        {"Ср. сд. (нч.)", "f_sum8h_n", "f_sum8_n", withoutRegionalFactor("f_sum8_n"), "#0.00"},
        {"Сдел.", "sum(sum_time)", kExact, withoutRegionalFactor(kExact), "#0.00"},
        {"Итого:", hours, amount, withoutRegionalFactor("(" + amount + ")"), "#0.00"},
        // With no hours the price per hour is 0 (the division gives 0), not a failure.
        {"Цена ср. сд. за 1 ч.:", "", "(" + amount + ")/(" + hours + ")",
         withoutRegionalFactor("(" + amount + ")/(" + hours + ")"), "#0.00"},
    };
    int line = 2;
    for (const auto &r : rows) {
        f.items << label(r.caption, at(60, 50, line), 9, true);
        if (!r.hours.isEmpty())
            f.items << total(r.hours, at(110, 20, line), 9,
                             r.caption == "Сдел." || r.caption == "Итого:" ? "#0.00" : "");
        f.items << total(r.amount, at(130, 30, line), 9, r.mask)
                << total(r.without, at(160, 30, line), 9, r.mask);
        ++line;
    }
    f.height = line * ROW;
    l.groups << worker;
    l.detail.height = 4.5;
    l.detail.items << field("marka", QRectF(0, 0, 35, 4.5), 8)
                   << field("vid", QRectF(35, 0, 35, 4.5), 8, false, kCenter)
                   << field("color", QRectF(70, 0, 15, 4.5), 8, false, kCenter)
                   << field(kKind, QRectF(85, 0, 30, 4.5), 8)
                   << field("sum_time", QRectF(115, 0, 15, 4.5), 8, false, kCenter)
                   << field("brk", QRectF(130, 0, 15, 4.5), 8, false, kCenter)
                   << field("kolvo", QRectF(145, 0, 20, 4.5), 8, false, kCenter)
                   << field("summa", QRectF(165, 0, 25, 4.5), 8, false, kCenter, "#0.00");
    l.reportFooter.height = 6;
    l.reportFooter.items << label("Итого:", QRectF(0, 0, 40, 6), 11, true)
                         << field("sum(brk)", QRectF(130, 0, 15, 6), 11, true, kCenter)
                         << field("sum(kolvo)", QRectF(145, 0, 20, 6), 11, true, kCenter)
                         << field(kExact, QRectF(165, 0, 25, 6), 11, true, kCenter, "#0.00");
    l.beforeReportFooter = roundingLine("sum(ROUND(summa,2))", 110, QRectF(165, 0, 25, 6), 11);
    return l;
}
