#pragma once
// The four printed period reports of the shift output, each a query and a banded layout:
// TForm16 summary by workers, TForm17 summary by products, TForm20 detailed by workers, TForm21
// detailed by products.
#include "reports/engine/report_layout.h"

#include <QStringList>

struct SummaryReport {
    QString name;        // "TForm16" ...
    QString queryName;   // "t_Report" ...
    QStringList sql;     // the statement's lines
    int parameters = 2;  // data1 ... dataN
    QString titlePrefix; // what the title label starts with
    // Read a portion of the leading key at a time (statement_portions.h): the keys in report order,
    // and the statement restricted to a portion's keys. Empty: read whole.
    QString keysSql;
    QString portionSql;
    ReportLayout layout(const QString &title) const;
};

const SummaryReport &TForm16(); // "Отчет по рабочим"
const SummaryReport &TForm17(); // "Отчет по продукции"
const SummaryReport &TForm20(); // "Детальный отчет по рабочим"
const SummaryReport &TForm21(); // "Детальный отчет по продукции"

// A record's colour as the printed reports word it: " (грунт)", " (RAL: 1013)" or nothing.
const QString &colourTextExpression();

// The start of a statement that lists every worker (w_id) or product (i_id) number with shift
// records, as the WITH part "ids": one index step per number, not a pass over the records (the
// numbers are few, the records many). The portioned reports find their keys through it.
QString recordedNumbersSql(const QString &column);

// The statement of the spreadsheet export by products (mass not rounded).
QStringList summaryExportSql();
