#pragma once
// "Расчетные листки": a worker's month on pages of its own, every shift record and household or
// average-piece entry behind the pay, line by line, and the month's totals as the timesheet views
// and the detailed report by workers give them (the money rule of core/money_rule.h). One
// statement per worker with a record or an entry in the month, each starting on a new page.
#include "core/database.h"
#include "core/id.h"
#include "reports/engine/report_engine.h"
#include "reports/engine/statement_portions.h"

#include <QString>
#include <memory>

class TForm18;

struct PayStatementRequest {
    int month = 1;
    int year = 2000;
    Id worker = 0; // 0: every worker of the month
    QString workerName;
};

// The statement's lines with the totals of their worker on every line (a footer shows its
// worker's last line), in worker, section (records, then entries), date and shift order.
// Whom it covers: every worker, one (:w1, :w2), or a portion of the workers (statement_portions.h).
enum class PayStatementScope { All, OneWorker, Portion };
QString payStatementSql(PayStatementScope scope);
SqlParams payStatementParams(const PayStatementRequest &request);
// The statement as the reports read it: every worker's a portion of workers at a time.
PortionedStatement payStatementStatement(const PayStatementRequest &request);

// The layout: the heading names the month, the print date (with the reports server's note on
// old data, when there is one) and whether the month is closed.
ReportLayout payStatementLayout(const PayStatementRequest &request, const QString &closingText,
                                const QDate &printed, const QString &dataNote = {});
// "Месяц закрыт dd.mm.yyyy" or "Предварительный: месяц не закрыт".
QString monthClosingText(Database &db, int month, int year);

// The preview's title: "Расчетные листки за Ноябрь 2026 г." (and the worker's name for one).
QString payStatementTitle(const PayStatementRequest &request);

// The statements prepared whole, read on this connection (tests, the bench).
PreparedReport preparePayStatements(Database &db, const PayStatementRequest &request);

// Gives the summary reports window its worker picker and its "Расчетные листки" button.
void attachPayStatements(TForm18 &window);
// What the button does: the month's statements in the preview, the first page at once.
void runPayStatements(TForm18 &window);
