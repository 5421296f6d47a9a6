#pragma once
// "Анализ": the statements of its four pages, each one set-based statement over the records and
// entries of a period, with the money rule the reports use (exact sums rounded once), and the
// rows they give, read whole (they are a row per day, worker or category).
#include "core/database.h"
#include "core/id.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class ReportRows;

// The period [from, to) and the optional filters (0: all).
struct AnalysisRequest {
    QDate from, to;
    Id group = 0;     // nomenclature group of the products
    Id operation = 0; // operation type
    Id worker = 0;
    int shiftHours = 8; // a norm is pieces per shift of this many hours
};

// A statement's rows, their columns by name.
struct AnalysisTable {
    QStringList columns;
    QVector<QVector<QVariant>> rows;
    // How old the rows are when a standby served them behind the primary ("Данные на ..."), as
    // the reports say it; empty when current.
    QString dataNote;
    int column(const QString &name) const { return int(columns.indexOf(name)); }
    QVariant at(int row, const QString &name) const { return rows[row].value(column(name)); }
};

struct AnalysisStatement {
    QString sql;
    SqlParams params;
};

// "Выработка": per day (per month over a period longer than two months) good pieces and money by
// shift (1, 2, 3, overtime 4), both in all, and the workers who worked.
AnalysisStatement outputStatement(const AnalysisRequest &r);
bool outputByMonth(const AnalysisRequest &r);
// "Нормы": per worker (op empty) and per worker and operation type: good pieces of the records
// that have a norm, the pieces expected (norm x hours / shift hours), fulfilment in per cent, and
// the records without a norm.
AnalysisStatement normsStatement(const AnalysisRequest &r);
// "Брак": kind 1 per operation type, kind 2 per product group (both defects > 0, in falling order
// with the cumulative share), kind 3 per worker (pieces, defects, their rate).
AnalysisStatement defectsStatement(const AnalysisRequest &r);
// "Заработок": kind 1 per worker over the period (money with household work, hours, money per
// hour), kind 2 per month of the year the period starts in (the workshop's money and hours). The
// worker filter does not apply: the worker is placed among the workshop.
AnalysisStatement earningsStatement(const AnalysisRequest &r);

// All the rows of a statement as read, these columns of them.
AnalysisTable readAnalysisTable(ReportRows &rows, const QStringList &columns);
