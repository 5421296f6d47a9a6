/*
 * Turns the typed rows of a job card into smena records for one day and shift. Each row's texts
 * are resolved against the catalogue into worker, product and operation, where an empty mark or
 * operation is taken from the nearest row above that has one; price and pay follow from the
 * operation's list price and the day. check clears and refills each row's error: first the rules
 * that need only the row and the rows above it, then the database, with one statement for
 * duplicates and one hours pass per worker. save locks the workers' day cells in a transaction,
 * runs check again, and only with no errors inserts all the rows and rewrites each worker's day
 * cell.
 */
#include "shift/job_card.h"

#include "core/clock.h"
#include "core/database.h"
#include "core/db_error.h"
#include "core/formatting.h"
#include "shift/piece_pricing.h"
#include "shift/record_checks.h"
#include "timesheet/closed_months.h"
#include "timesheet/day_cells.h"
#include "timesheet/day_hours.h"
#include "ui/input_checks.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>

// The shown-only columns are never typed into, so a row is empty when every typed cell is blank
// after trimming.
bool JobCardRow::isEmpty() const {
    for (const QString &t : typed)
        if (!t.trimmed().isEmpty())
            return false;
    return true;
}

bool JobCardRow::takesColour() const {
    // Paint work is recognised from either the product's mark or the operation's kind, but only
    // once both have been found.
    return operation && product && (isPaintWork(product->mark) || isPaintWork(operation->vid));
}

QString JobCard::meantText(int row, int column) const {
    // A row without a mark or operation of its own takes the row above's.
    for (int r = row; r >= 0; --r)
        if (!rows[r].typed[column].trimmed().isEmpty())
            return rows[r].typed[column];
    return {};
}

QString JobCard::shownText(int row, int column) const {
    const JobCardRow &r = rows[row];
    if (column == CardMarkColumn && r.product)
        return catalog_->productText(*r.product);
    if (column == CardOperationColumn && r.operation)
        return r.operation->text;
    // An empty row shows nothing, even when a row above has a mark it would repeat.
    return r.isEmpty() ? QString() : meantText(row, column);
}

QList<int> JobCard::repeatersOf(int row) const {
    QList<int> out;
    // The walk stops at the first row below that has both a mark and an operation of its own; a
    // row with only one of them still repeats the other. Empty rows are skipped without stopping
    // it, so for rows 1 (operation only), 2 (empty), 3 (worker only) and 4 (both) the result is
    // rows 1 and 3.
    for (int below = row + 1; below < rows.size(); ++below) {
        const JobCardRow &b = rows[below];
        if (!b.typed[CardMarkColumn].trimmed().isEmpty() && !b.typed[CardOperationColumn].trimmed().isEmpty())
            break;
        if (!b.isEmpty())
            out << below;
    }
    return out;
}

void JobCard::resolve(int row) {
    JobCardRow &r = rows[row];
    r.worker = catalog_->worker(r.typed[CardWorkerColumn], r.pastedWorker).item;
    r.product = catalog_->product(meantText(row, CardMarkColumn)).item;
    // The operation is looked up within the product found, so without a product there is no
    // operation.
    r.operation =
        r.product ? catalog_->operation(*r.product, meantText(row, CardOperationColumn)).item : nullptr;
}

double JobCard::price(const JobCardRow &row, const JobCardDay &day) const {
    if (!row.operation || !row.operation->listPrice)
        return 0;
    return round4(recordPrice(*row.operation->listPrice, day.dayOff, day.shift));
}

QString JobCard::payText(const JobCardRow &row, const JobCardDay &day) const {
    const auto pieces = parseCount(row.typed[CardPiecesColumn]);
    // Blank defects count as none; defects that do not parse, or that exceed the pieces, leave the
    // pay empty. Ten pieces with 2 defects give 8 good pieces at the row's price.
    const auto defects = row.typed[CardDefectsColumn].trimmed().isEmpty()
                             ? std::optional<qint64>(0)
                             : parseCount(row.typed[CardDefectsColumn]);
    if (!row.operation || !pieces || !defects || *defects > *pieces)
        return {};
    return recordPayText(*pieces - *defects, price(row, day));
}

QList<int> JobCard::filledRows() const {
    QList<int> out;
    for (int i = 0; i < rows.size(); ++i)
        if (!rows[i].isEmpty())
            out << i;
    return out;
}

qint64 JobCard::payKopecks(const QList<int> &which, const JobCardDay &day) const {
    qint64 kopecks = 0;
    for (int r : which)
        if (rows[r].error.isEmpty())
            kopecks += qRound64(payText(rows[r], day).toDouble() * 100);
    return kopecks;
}

void JobCard::fail(int row, int column, const QString &message) {
    // The first failure found for a row is kept, so a later check cannot overwrite the message the
    // user sees.
    if (!rows[row].error.isEmpty())
        return;
    rows[row].error = message;
    rows[row].errorColumn = column;
}

void JobCard::checkTyped(int row, const JobCardDay &day) {
    JobCardRow &r = rows[row];
    // What the row shows is what it is checked as: the mark and operation it means, repeated from
    // above where left empty; the typed texts stay as typed.
    resolve(row);
    const auto worker = catalog_->worker(r.typed[CardWorkerColumn], r.pastedWorker);
    if (!worker.item)
        return fail(row, CardWorkerColumn, worker.error);
    const auto product = catalog_->product(meantText(row, CardMarkColumn));
    if (!product.item)
        return fail(row, CardMarkColumn, product.error);
    const auto operation = catalog_->operation(*product.item, meantText(row, CardOperationColumn));
    if (!operation.item)
        return fail(row, CardOperationColumn, operation.error);
    // The record editor's rules and messages.
    RecordNumbers numbers;
    if (const auto refused = checkRecordNumbers(r.typed[CardPiecesColumn], r.typed[CardDefectsColumn],
                                                r.typed[CardHoursColumn], price(r, day), numbers)) {
        // The editor's refusal names a field, and it is mapped onto the card column that shows it.
        const int column = refused->field == RecordField::Pieces    ? CardPiecesColumn
                           : refused->field == RecordField::Defects ? CardDefectsColumn
                                                                    : CardHoursColumn;
        return fail(row, column, refused->message);
    }
    const QString colour = r.typed[CardColourColumn].trimmed();
    // At most nine digits keep every colour number below 2^31, so toInt in the duplicate test
    // cannot overflow.
    static const QRegularExpression colourForm(QStringLiteral(R"(^\d{1,9}$)"));
    if (r.takesColour() && !colourForm.match(colour).hasMatch())
        return fail(
            row, CardColourColumn,
            colour.isEmpty()
                ? QStringLiteral("Цвет: для покраски укажите номер цвета (1 - грунт).")
                : QString("Цвет: номер цвета цифрами (%1).").arg(typedText(r.typed[CardColourColumn])));
    if (!r.takesColour() && !colour.isEmpty())
        return fail(row, CardColourColumn, QStringLiteral("Цвет указывается только для покраски."));
    // The editor's duplicate: the same worker, product, operation and colour on the day and shift.
    for (int above = 0; above < row; ++above) {
        const JobCardRow &a = rows[above];
        if (!a.isEmpty() && a.error.isEmpty() && a.worker == r.worker && a.operation == r.operation &&
            a.typed[CardColourColumn].trimmed().toInt() == colour.toInt())
            return fail(row, CardWorkerColumn,
                        QString("Позиция с такими параметрами уже заведена в строке %1!").arg(above + 1));
    }
}

QString JobCard::arrayOf(const QList<int> &which,
                         const std::function<QString(const JobCardRow &)> &value) const {
    QStringList items;
    for (int r : which)
        items << value(rows[r]);
    // Produces an array literal such as "{3,8,11}" in the order of which, so the n-th element
    // belongs to which[n-1].
    return "{" + items.join(',') + "}";
}

static qint64 count(const QString &text) {
    // Blank and unparseable text both count as 0; check has already refused unparseable numbers
    // before save relies on this.
    return text.trimmed().isEmpty() ? 0 : parseCount(text).value_or(0);
}

int JobCard::check(Database &db, const JobCardDay &day, const QList<int> &which) {
    QList<int> fine;
    for (int r : which) {
        // Only the rows passed in are cleared; empty rows stay unchecked and free of errors.
        rows[r].error.clear();
        rows[r].errorColumn = -1;
        if (rows[r].isEmpty())
            continue;
        checkTyped(r, day);
        if (rows[r].error.isEmpty())
            fine << r;
    }
    if (!fine.isEmpty()) {
        // In a closed month every row that passed gets the same refusal, and the duplicate and
        // hours checks are skipped.
        if (monthClosing(db, day.date.month(), day.date.year()).closed) {
            for (int r : fine)
                fail(r, CardWorkerColumn, kClosedMonthMessage + ": " + sqlDate(day.date) + ".");
        } else {
            // A record saved already, by this workstation or another: one statement for the rows.
            auto id = [](Id v) { return QString::number(v); };
            // unnest zips the arrays element by element, and ordinality numbers them from 1, so
            // with fine = [2, 5, 7] a returned n of 2 marks row 5.
            QSqlQuery saved = db.run(
                "select g.n from unnest(cast(:w as numeric[]), cast(:i as numeric[]), cast(:o as numeric[]), "
                "cast(:c as integer[])) with ordinality as g(w, i, o, c, n) where exists (select 1 from "
                "accounts_dep.smena s where s.w_id=g.w and s.i_id=g.i and s.o_id=g.o and s.color=g.c and "
                "s.data=:d and s.smena=:s)",
                {{"w", arrayOf(fine, [&](const JobCardRow &r) { return id(r.worker->id); })},
                 {"i", arrayOf(fine, [&](const JobCardRow &r) { return id(r.product->id); })},
                 {"o", arrayOf(fine, [&](const JobCardRow &r) { return id(r.operation->row); })},
                 {"c", arrayOf(fine,
                               [](const JobCardRow &r) {
                                   // Colour goes through count, so a blank colour is matched as 0,
                                   // just as save writes it.
                                   return QString::number(count(r.typed[CardColourColumn]));
                               })},
                 {"d", day.date},
                 {"s", day.shift}});
            while (saved.next())
                fail(fine[saved.value(0).toInt() - 1], CardWorkerColumn,
                     "Позиция с такими параметрами уже заведена!");
            // A worker's day: what is saved in every shift and household work, with the rows of
            // this card in their order, no more than 24 hours.
            QList<Id> workers;
            // Hours are totalled over all filled rows, not only the ones checked, because earlier
            // card rows fill a worker's day too; only rows that passed are refused.
            for (int r : filledRows())
                if (rows[r].worker && !workers.contains(rows[r].worker->id))
                    workers << rows[r].worker->id;
            const QHash<Id, int> written = workersDayHours(db, workers, day.date);
            QHash<Id, qint64> sofar;
            for (int r : filledRows()) {
                const JobCardRow &row = rows[r];
                if (!row.worker)
                    continue;
                // sofar holds the card's hours per worker so far. With 16 hours written, a 6-hour
                // row gives 16 then 22, and a following 4-hour row gives 22 then 26, which is over
                // the limit.
                const qint64 before = written.value(row.worker->id) + sofar.value(row.worker->id);
                const qint64 after = before + count(row.typed[CardHoursColumn]);
                sofar[row.worker->id] = after - written.value(row.worker->id);
                if (after > kMostHoursInADay && fine.contains(r))
                    fail(r, CardHoursColumn,
                         QString(
                             "У работника %1 за %2 уже записано %3 ч во всех сменах и хоз. работах; с этой "
                             "записью будет %4 ч, а в сутках 24 часа.")
                             .arg(row.worker->fio, sqlDate(day.date))
                             .arg(before)
                             .arg(after));
            }
        }
    }
    int refused = 0;
    // The count covers the earlier row-local failures as well as the database ones.
    for (int r : which)
        if (!rows[r].error.isEmpty())
            ++refused;
    return refused;
}

int JobCard::save(Database &db, const JobCardDay &day) {
    const QList<int> filled = filledRows();
    if (filled.isEmpty())
        return 0;
    QList<Id> workers;
    for (int r : filled) {
        // The worker pointers are needed to choose which cells to lock before check runs.
        resolve(r);
        if (rows[r].worker && !workers.contains(rows[r].worker->id))
            workers << rows[r].worker->id;
    }
    // The records and their day cells together or not at all. The cells' keys are locked first,
    // in the one order every save takes them in; the rows are then checked again, so that what
    // another workstation saved meanwhile is seen.
    Transaction tx(db);
    QList<QPair<TimesheetKey, QDate>> cells;
    for (Id w : workers)
        cells.append({TimesheetKey::shiftRow(w, day.shift), day.date});
    // The cells are locked before the check, so a concurrent save for the same workers' cells
    // waits, and what it committed is then seen by the check below.
    LockDayCells(db, cells);
    // Any refused row abandons the whole save before commit, so nothing is written and the refused
    // rows keep their marks.
    if (check(db, day, filled) > 0)
        return 0;
    auto id = [](Id v) { return QString::number(v); };
    // ordinality with order by g.n inserts the records in the card's row order; :v takes today(),
    // and the row is stored with 'no' and zeros in the remaining columns.
    db.run(
        "insert into accounts_dep.smena(w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, time, "
        "vvod, "
        "ok, prize, id_doc, id_doc_item, f_gds_qty_use, id_gds_use, id_cons_use) select g.w, g.i, g.o, g.c, "
        "g.k, g.b, :d, :s, g.col, g.t, :v, 'no', 0, 0, 0, 0, 0, 0 from unnest(cast(:w as numeric[]), cast(:i "
        "as "
        "numeric[]), cast(:o as numeric[]), cast(:c as float8[]), cast(:k as integer[]), cast(:b as "
        "integer[]), cast(:col as integer[]), cast(:t as integer[])) with ordinality as g(w, i, o, c, k, b, "
        "col, t, n) order by g.n",
        {{"d", day.date},
         {"s", day.shift},
         {"v", today()},
         {"w", arrayOf(filled, [&](const JobCardRow &r) { return id(r.worker->id); })},
         {"i", arrayOf(filled, [&](const JobCardRow &r) { return id(r.product->id); })},
         {"o", arrayOf(filled, [&](const JobCardRow &r) { return id(r.operation->row); })},
         {"c", arrayOf(filled, [&](const JobCardRow &r) { return priceSql(price(r, day)); })},
         {"k",
          arrayOf(filled,
                  [](const JobCardRow &r) { return QString::number(count(r.typed[CardPiecesColumn])); })},
         {"b",
          arrayOf(filled,
                  [](const JobCardRow &r) { return QString::number(count(r.typed[CardDefectsColumn])); })},
         {"col",
          arrayOf(filled,
                  [](const JobCardRow &r) { return QString::number(count(r.typed[CardColourColumn])); })},
         {"t", arrayOf(filled, [](const JobCardRow &r) {
              return QString::number(count(r.typed[CardHoursColumn]));
          })}});
    // Each worker's cell of the day takes its fresh sum once, however many rows the worker has.
    RewriteShiftDayCells(db, workers, day.shift, day.date);
    tx.commit();
    // The return value is the number of filled rows, all of which were inserted.
    return int(filled.size());
}
