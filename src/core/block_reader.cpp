#include "core/block_reader.h"

#include "core/database.h"
#include "core/db_error.h"

#include <QSqlRecord>
#include <QSqlResult>
#include <algorithm>
#include <sql.h>
#include <sqlext.h>

namespace {
// A cell holds a column's declared size, within bounds: the reports' texts are names and marks.
constexpr int kNarrowest = 24, kWidest = 2048;
// About 4 MB of buffers a block, and never fewer than a few rows.
constexpr qsizetype kBlockBytes = 4 << 20;
constexpr unsigned long kFewestRows = 16, kMostRows = 512;

// The driver's text of a failed fetch and its SQLSTATE.
QPair<QString, QString> diagnostics(SQLHSTMT statement) {
    SQLWCHAR state[6] = {}, text[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRecW(SQL_HANDLE_STMT, statement, 1, state, &native, text, 1024, &length)))
        return {QStringLiteral("ошибка чтения строк"), {}};
    return {QString::fromUtf16(reinterpret_cast<const char16_t *>(text)),
            QString::fromUtf16(reinterpret_cast<const char16_t *>(state))};
}
} // namespace

BlockReader::BlockReader(Database &db, QSqlQuery &query) : db_(db) {
    const QVariant handle = query.result()->handle();
    statement_ = handle.isValid() ? *static_cast<SQLHANDLE const *>(handle.constData()) : nullptr;
    const QSqlRecord record = query.record();
    columns_ = record.count();
    if (!statement_ || columns_ == 0) {
        done_ = true;
        return;
    }
    qsizetype rowUnits = 0;
    for (int c = 0; c < columns_; ++c) {
        names_ << record.fieldName(c);
        SQLWCHAR name[256];
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        SQLDescribeColW(statement_, SQLUSMALLINT(c + 1), name, 256, &nameLength, &type, &size, &digits,
                        &nullable);
        // Numbers come as their decimal text: digits, a sign, a point.
        const qsizetype wanted = type == SQL_NUMERIC || type == SQL_DECIMAL || type == SQL_DOUBLE ||
                                         type == SQL_FLOAT || type == SQL_REAL || type == SQL_BIGINT
                                     ? 64
                                     : qsizetype(size) + 1;
        width_ << int(std::clamp<qsizetype>(wanted, kNarrowest, kWidest));
        rowUnits += width_.last();
    }
    block_ = std::clamp<unsigned long>(kBlockBytes / (rowUnits * 2), kFewestRows, kMostRows);
    cells_.reset(new char16_t[size_t(rowUnits) * block_]);
    lengths_.reset(new long[size_t(columns_) * block_]);
    static_assert(sizeof(long) == sizeof(SQLLEN));
    SQLSetStmtAttr(statement_, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0);
    SQLSetStmtAttr(statement_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(block_), 0);
    SQLSetStmtAttr(statement_, SQL_ATTR_ROWS_FETCHED_PTR, &fetched_, 0);
    statuses_.reset(new unsigned short[block_]);
    static_assert(sizeof(unsigned short) == sizeof(SQLUSMALLINT));
    SQLSetStmtAttr(statement_, SQL_ATTR_ROW_STATUS_PTR, statuses_.get(), 0);
    qsizetype at = 0;
    for (int c = 0; c < columns_; ++c) {
        offset_ << at;
        SQLBindCol(statement_, SQLUSMALLINT(c + 1), SQL_C_WCHAR, cells_.get() + at, SQLLEN(width_[c]) * 2,
                   reinterpret_cast<SQLLEN *>(lengths_.get() + size_t(c) * block_));
        at += qsizetype(width_[c]) * qsizetype(block_);
    }
}

BlockReader::~BlockReader() {
    if (!statement_)
        return;
    // The statement goes back to QODBC as it was: one row at a time, nothing bound to these buffers.
    SQLFreeStmt(statement_, SQL_UNBIND);
    SQLSetStmtAttr(statement_, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
    SQLSetStmtAttr(statement_, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
    SQLSetStmtAttr(statement_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
}

void checkRowStatuses(const unsigned short *statuses, unsigned long rows) {
    for (unsigned long k = 0; k < rows; ++k) {
        const unsigned short s = statuses[k];
        if (s == SQL_ROW_SUCCESS || s == SQL_ROW_SUCCESS_WITH_INFO)
            continue;
        throw DbError(
            QStringLiteral("Строка %1 блока не прочитана драйвером (состояние %2): отчет не построен.")
                .arg(k + 1)
                .arg(s));
    }
}

bool BlockReader::fetchBlock() {
    fetched_ = 0;
    at_ = 0;
    // A value no status has: a driver that leaves the statuses unwritten fails the check instead
    // of passing for one that read every row.
    std::fill_n(statuses_.get(), block_, kStatusNotWritten);
    const SQLRETURN r = SQLFetch(statement_);
    if (r == SQL_NO_DATA) {
        done_ = true;
        return false;
    }
    if (!SQL_SUCCEEDED(r)) {
        const auto [text, state] = diagnostics(statement_);
        db_.failRead(text, state);
    }
    if (fetched_ == 0) {
        done_ = true;
        return false;
    }
    // A row the driver could not read, inside a block that succeeded, would pass for a good one.
    checkRowStatuses(statuses_.get(), fetched_);
    // A value cut to its buffer would pass for the whole.
    for (int c = 0; c < columns_; ++c)
        for (unsigned long k = 0; k < fetched_; ++k) {
            const long n = lengths_[size_t(c) * block_ + k];
            if (n == SQL_NO_TOTAL || (n != SQL_NULL_DATA && n > long(width_[c] - 1) * 2))
                throw DbError(QStringLiteral("Значение поля «%1» длиннее %2 знаков: отчет не построен.")
                                  .arg(names_[c])
                                  .arg(width_[c] - 1));
        }
    return true;
}

bool BlockReader::next() {
    if (done_)
        return false;
    if (fetched_ > 0 && at_ + 1 < fetched_) {
        ++at_;
        return true;
    }
    return fetchBlock();
}

QVariant BlockReader::value(int column) const {
    if (column < 0 || column >= columns_ || at_ >= fetched_)
        return {};
    const long n = lengths_[size_t(column) * block_ + at_];
    if (n == SQL_NULL_DATA)
        return {};
    const char16_t *cell = cells_.get() + offset_[column] + qsizetype(at_) * width_[column];
    return QString::fromUtf16(cell, n / 2);
}
