/*
 * Parses typed counts and, through askYesNo, lets the user confirm dates and piece counts that
 * look like slips. Each refusedAs function returns false at once for an ordinary value, and
 * otherwise returns true only when the user answers No.
 */
#include "ui/input_checks.h"

#include "core/formatting.h"
#include "ui/seams.h"

std::optional<qint64> parseCount(const QString &text) {
    const QString t = text.trimmed();
    // At most fifteen digits keep the value below 10^15, well inside qint64, so toLongLong cannot
    // overflow.
    if (t.isEmpty() || t.size() > 15)
        return std::nullopt;
    for (const QChar c : t)
        if (c < '0' || c > '9')
            return std::nullopt;
    return t.toLongLong();
}

QString typedText(const QString &text) {
    const QString t = text.size() > 20 ? text.left(20) + QStringLiteral("…") : text;
    return QStringLiteral("введено: «%1»").arg(t);
}

bool isNumericOverflow(const DbError &error) {
    return error.sqlState() == kNumericOverflowState;
}

bool refusedAsLongAgo(const QDate &date) {
    if (date >= today().addYears(-1))
        return false;
    return !askYesNo(QStringLiteral("Дата %1 отстоит от сегодняшней больше чем на год. Всё равно записать?")
                         .arg(sqlDate(date)),
                     QStringLiteral("Запись"));
}

bool refusedAsNoPieces(qint64 pieces) {
    if (pieces > 0)
        return false;
    return !askYesNo(QStringLiteral("В записи 0 штук: по ней ничего не будет начислено. Всё равно записать?"),
                     QStringLiteral("Запись"));
}

bool refusedAsLaterMonth(const QDate &date) {
    const QDate now = today();
    // Months compare as year*12+month. For today in 2026-11 that gives 24323; any day of 2026-12
    // gives 24324 and is asked about, while every day of November passes.
    if (date.year() * 12 + date.month() <= now.year() * 12 + now.month())
        return false;
    return !askYesNo(
        QStringLiteral("Дата %1 относится к месяцу, который ещё не наступил. Всё равно записать?")
            .arg(sqlDate(date)),
        QStringLiteral("Запись"));
}
