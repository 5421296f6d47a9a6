#pragma once
// The rows of a statement fetched from the ODBC driver a block at a time into bound column arrays
// (a row-array size and one buffer per column), instead of one driver call and one conversion per
// value: the long reads of the reports spend most of their time there otherwise.
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>

class Database;

// The driver's status of each fetched row of a block (SQL_ROW_*): a row it marks as failed, or with
// any status but success or success with information, throws DbError; a cut value is found by its
// length, so information alone passes.
void checkRowStatuses(const unsigned short *statuses, unsigned long rows);
// What the status of each row is before the driver writes it.
constexpr unsigned short kStatusNotWritten = 0xFFFF;

class BlockReader {
public:
    // query: executed by db.run, forward only, no row read yet.
    BlockReader(Database &db, QSqlQuery &query);
    ~BlockReader();
    BlockReader(const BlockReader &) = delete;
    BlockReader &operator=(const BlockReader &) = delete;

    // Moves to the next row; false after the last. A fetch that fails (a lost connection) and a
    // value longer than its buffer throw DbError: a cut value or a short read is never shown.
    bool next();
    int columns() const { return columns_; }
    // The current row's value: null for NULL, else the text the driver gives (numbers exactly).
    QVariant value(int column) const;

private:
    bool fetchBlock();

    Database &db_;
    void *statement_ = nullptr;
    int columns_ = 0;
    QStringList names_;
    QVector<int> width_; // UTF-16 units per cell, the terminator included
    QVector<qsizetype> offset_;
    std::unique_ptr<char16_t[]> cells_;
    std::unique_ptr<long[]> lengths_;
    std::unique_ptr<unsigned short[]> statuses_;
    unsigned long block_ = 0, fetched_ = 0, at_ = 0;
    bool done_ = false;
};
