#pragma once
// A shift's job card: many new records of one day and shift, typed as rows, each checked with the
// record editor's rules and saved all together or not at all.
#include "core/id.h"
#include "shift/job_card_catalog.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVector>
#include <functional>

class Database;

// The columns of a row, in the order they are typed (the name, price and amount are shown only).
enum JobCardColumn {
    CardWorkerColumn,
    CardNameColumn,
    CardMarkColumn,
    CardOperationColumn,
    CardPiecesColumn,
    CardDefectsColumn,
    CardColourColumn,
    CardHoursColumn,
    CardPriceColumn,
    CardAmountColumn,
    CardColumnCount
};

// The day the rows are saved on: its date, shift (4: overtime) and day-off box.
struct JobCardDay {
    QDate date;
    int shift = 1;
    bool dayOff = false;
};

struct JobCardRow {
    // As typed, by column (the shown-only columns stay empty).
    QString typed[CardColumnCount];
    // What the typed texts were found to be.
    const CardWorker *worker = nullptr;
    const CardProduct *product = nullptr;
    const CardOperation *operation = nullptr;
    // Why the row cannot be saved, and the cell that says it; empty when it can (or is unchecked).
    QString error;
    int errorColumn = -1;
    // Its worker came pasted: taken as a whole name only (typed, the start of one is enough).
    bool pastedWorker = false;

    bool isEmpty() const;
    bool takesColour() const;
};

class JobCard {
public:
    explicit JobCard(const JobCardCatalog &catalog) : catalog_(&catalog) {}

    QVector<JobCardRow> rows;

    // Finds what a row's texts name, as they are typed (no message).
    void resolve(int row);
    // The mark and the operation a row means: its own, or where it leaves one empty, the row
    // above's (that row's own or its repeated one). The typed texts are never changed.
    QString meantText(int row, int column) const;
    // What a mark or operation cell shows: the product or operation found, written in full;
    // else the text the row means.
    QString shownText(int row, int column) const;
    // The rows below that take the mark or operation of this one (directly or through others).
    QList<int> repeatersOf(int row) const;
    // The piece price of a row whose operation is known: its list price with the day's factors.
    double price(const JobCardRow &row, const JobCardDay &day) const;
    // Good pieces x price, as the day sheet rounds it ("155.34"); empty until both are known.
    QString payText(const JobCardRow &row, const JobCardDay &day) const;
    // The rows that are not empty.
    QList<int> filledRows() const;
    // What these rows are paid in all, in kopecks (refused rows, and rows whose pay is not known
    // yet, count nothing).
    qint64 payKopecks(const QList<int> &which, const JobCardDay &day) const;

    // Checks the rows as the record editor checks a record, and with what is saved: a row that
    // leaves its mark and operation empty repeats those of the row above first. Returns the
    // number of rows with an error.
    int check(Database &db, const JobCardDay &day, const QList<int> &which);

    // Saves the filled rows with their day cells in one transaction; nothing when any row is
    // refused (the rows refused are marked) or the database fails (it throws). The rows must have
    // been checked. Returns the number of records saved.
    int save(Database &db, const JobCardDay &day);

private:
    const JobCardCatalog *catalog_;
    // The checks of one row that need nothing but the row and the rows above it.
    void checkTyped(int row, const JobCardDay &day);
    void fail(int row, int column, const QString &message);
    // The filled rows' numbers (1-based, in the statements' arrays) of these rows.
    QString arrayOf(const QList<int> &rows, const std::function<QString(const JobCardRow &)> &value) const;
};
