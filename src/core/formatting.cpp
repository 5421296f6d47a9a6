/*
 * Turns database values into the texts the windows show and turns typed input back into numbers.
 * Dates are laid out day first with dots, doubles in their shortest form of at most 15 significant
 * digits, and exact decimal text is rounded on its own digits for money. Numbers get thousands
 * grouping and counts get Russian plural forms. Displayed numbers use the current QLocale's
 * decimal point, while parseDecimal accepts either a point or a comma.
 */
#include "core/formatting.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

// Day, month and year are zero-padded: day 5, month 3, year 987 give "05.03.0987".
QString sqlDate(const QDate &date) {
    return QStringLiteral("%1.%2.%3")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year(), 4, 10, QLatin1Char('0'));
}

// Zero, negative zero included, gives "0". 0.1 takes the fast path as "0.1". For 1/3 the shortest
// form has 16 digits, so the 'e' form below is used: its digits 333333333333333 and exponent -1
// put the point before the first digit, giving "0.333333333333333" with the separator.
QString shortestNumber(double value, QChar separator) {
    if (value == 0)
        return QStringLiteral("0");
    // Most values are decimals read from the database: their shortest exact form has at most 15
    // significant digits, and then it is the 15-digit form too, found without the slow exact
    // rounding below (a report formats a number for each of its cells).
    if (std::isfinite(value)) {
        QString s = QString::number(value, 'f', QLocale::FloatingPointShortest);
        int significant = 0;
        bool leading = true;
        for (const QChar c : s) {
            if (!c.isDigit())
                continue;
            if (leading && c == '0')
                continue;
            leading = false;
            ++significant;
        }
        if (significant <= 15) {
            if (s.contains('.')) {
                // Trailing zeros after the point do not count as digits of the value.
                while (s.endsWith('0'))
                    s.chop(1);
                if (s.endsWith('.'))
                    s.chop(1);
            }
            return s.replace('.', separator);
        }
    }
    // 15 significant digits, laid out without an exponent and without trailing zeros.
    const QString e = QString::number(value, 'e', 14);
    const bool negative = e.startsWith('-');
    const qsizetype ePos = e.indexOf('e');
    QString digits = e.mid(negative ? 1 : 0, ePos - (negative ? 1 : 0)).remove('.');
    const int exponent = e.mid(ePos + 1).toInt();
    // Trailing zeros go before the point is placed: "1.00000000000000e+03" leaves the digits "1"
    // and the exponent 3, so pointAt is 4 and the whole part is padded to "1000".
    while (digits.size() > 1 && digits.endsWith('0'))
        digits.chop(1);
    if (digits == "0")
        return QStringLiteral("0");
    QString whole, fraction;
    const int pointAt = exponent + 1; // digits before the decimal point
    if (pointAt <= 0) {
        whole = "0";
        fraction = QString(-pointAt, '0') + digits;
    } else if (pointAt >= digits.size()) {
        whole = digits + QString(pointAt - digits.size(), '0');
    } else {
        whole = digits.left(pointAt);
        fraction = digits.mid(pointAt);
    }
    QString s = (negative ? "-" : "") + whole;
    if (!fraction.isEmpty())
        s += separator + fraction;
    return s;
}

// Zeros are trimmed only when there is a point, so "12.500" becomes "12.5" and "3.000" becomes
// "3", while "100" keeps its zeros; the point then becomes the locale's.
static QString trimmedDecimal(QString s) {
    if (s.contains('.')) {
        while (s.endsWith('0'))
            s.chop(1);
        if (s.endsWith('.'))
            s.chop(1);
    }
    return s.replace('.', QLocale().decimalPoint().at(0));
}

// fieldType is the column's type: a text value is shown as a trimmed decimal only when the column
// is Double. A date-time at midnight is shown as its date alone.
QString displayText(const QVariant &value, int fieldType) {
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDate:
        return sqlDate(value.toDate());
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (dt.time() == QTime(0, 0))
            return sqlDate(dt.date());
        return sqlDate(dt.date()) + ' ' + dt.time().toString("HH:mm:ss");
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return shortestNumber(value.toDouble(), QLocale().decimalPoint().at(0));
    case QMetaType::QString:
        // Exact numbers arrive as text; show them like other numbers.
        if (fieldType == QMetaType::Double)
            return trimmedDecimal(value.toString());
        return value.toString();
    default:
        return value.toString();
    }
}

std::optional<double> parseDecimal(const QString &text) {
    static const QRegularExpression pattern(R"(^\s*[+-]?(\d+([.,]\d*)?|[.,]\d+)\s*$)");
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.trimmed().replace(',', '.').toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<int> parseWholeNumber(const QString &text) {
    // Digits with an optional sign; toInt fails past the int range, and that gives nullopt too.
    static const QRegularExpression pattern(R"(^\s*[+-]?\d+\s*$)");
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const int value = text.trimmed().toInt(&ok); // false past the integer range
    if (!ok)
        return std::nullopt;
    return value;
}

// Decimal values that arrive as binary (2.675) round as the decimals they stand for.
static double nudged(double value) {
    // Moves the value away from zero by 1e-13 of its size. 2.675, held as a binary just below it,
    // then lies just above and rounds to 2.68.
    return value + std::copysign(std::abs(value) * 1e-13, value);
}

double roundedDecimal(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(nudged(value) * scale) / scale;
}

QString decimalText(double value, int decimals) {
    const double nudged = ::nudged(value);
    QString text = QString::number(nudged, 'f', decimals);
    // A value that rounds to zero, such as -0.001 at 2 decimals, loses its minus sign ("0.00", not
    // "-0.00").
    if (text.startsWith('-') && text.mid(1).remove('0').remove('.').isEmpty())
        text.remove(0, 1);
    return text.replace('.', QLocale().decimalPoint().at(0));
}

// Text that is not a plain decimal with a point (an exponent, a comma) gives an empty string.
// "19.995" at 2 decimals: the first dropped digit is 5, so "1999" is carried up to "2000" and the
// result is "20.00" with the locale's point.
QString roundedDecimalText(const QString &decimal, int decimals) {
    static const QRegularExpression form(QStringLiteral(R"(^\s*(-?)(\d+)(?:\.(\d*))?\s*$)"));
    const QRegularExpressionMatch m = form.match(decimal);
    if (!m.hasMatch())
        return {};
    // Half away from zero on the digits themselves, as the database rounds a numeric.
    const QString fraction = m.captured(3);
    const bool up = fraction.size() > decimals && fraction.at(decimals).digitValue() >= 5;
    QString digits = m.captured(2) + fraction.left(decimals).leftJustified(decimals, '0');
    if (up) {
        int i = int(digits.size()) - 1;
        for (; i >= 0; --i) {
            if (digits[i] == '9') {
                digits[i] = '0';
                continue;
            }
            digits[i] = QChar('0' + digits[i].digitValue() + 1);
            break;
        }
        // A carry past the first digit adds a new one: "9.996" turns "999" into "000", and the
        // prepended 1 gives "10.00".
        if (i < 0)
            digits.prepend('1');
    }
    QString whole = digits.left(digits.size() - decimals);
    // Leading zeros go, but one digit is kept before the point, so "000" becomes "0".
    whole.remove(QRegularExpression(QStringLiteral("^0+(?=\\d)")));
    QString text = whole;
    if (decimals > 0)
        text += QLocale().decimalPoint().at(0) + digits.right(decimals);
    // A value that rounds to all zeros, such as "-0.004", is shown without a minus sign.
    const bool zero = !digits.contains(QRegularExpression(QStringLiteral("[1-9]")));
    return (m.captured(1) == QLatin1String("-") && !zero ? QStringLiteral("-") : QString()) + text;
}

QString moneyText(const QVariant &value) {
    if (value.isNull() || !value.isValid())
        return {};
    // The database's exact decimal, rounded on its digits: a big sum read as a double could
    // move a kopeck.
    const QString exact = roundedDecimalText(value.toString(), 2);
    if (!exact.isEmpty())
        return exact;
    // Only a value whose text is not a plain decimal gets here; it is rounded as a double, or
    // shown as it is when it is not a number at all.
    bool ok = false;
    const double number = value.toString().toDouble(&ok);
    return ok ? decimalText(number, 2) : value.toString();
}

QString russianNumber(double value, int decimals) {
    // The point is restored first so the text can be split whatever the locale. 1234567.5 at 2
    // decimals gives "1 234 567,50" with no-break spaces.
    const QString plain = decimalText(value, decimals).replace(',', '.');
    const bool negative = plain.startsWith('-');
    const QString digits = negative ? plain.mid(1) : plain;
    const qsizetype point = digits.indexOf('.');
    const QString whole = point < 0 ? digits : digits.left(point);
    QString grouped;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += QChar(0x00A0);
        grouped += whole[i];
    }
    return (negative ? QStringLiteral("-") : QString()) + grouped +
           (point < 0 ? QString() : ',' + digits.mid(point + 1));
}

QString countText(qint64 n, const QString &one, const QString &few, const QString &many) {
    // Uses the last two digits of the absolute value: 11 to 14 take many, then a last digit of 1
    // takes one and 2 to 4 take few. So 21 takes one, 112 many and 23 few.
    const qint64 last2 = (n < 0 ? -n : n) % 100, last = last2 % 10;
    const QString &form = last2 >= 11 && last2 <= 14 ? many : last == 1 ? one : last >= 2 && last <= 4 ? few : many;
    return QString::number(n) + ' ' + form;
}

QString coveredDaysText(const QDate &from, const QDate &before) {
    // before is exclusive: a period from day 1 to before day 8 is shown as days 1 to 7. An empty,
    // reversed or invalid period gives the zero-days text.
    if (!from.isValid() || !before.isValid() || before <= from)
        return QStringLiteral("за 0 дней");
    return QStringLiteral("за ") + sqlDate(from) + QStringLiteral(" - ") + sqlDate(before.addDays(-1));
}

bool isWeekend(const QDate &date) {
    // dayOfWeek runs 1 (Monday) to 7, so 6 and 7 are Saturday and Sunday.
    return date.dayOfWeek() >= 6;
}

const QStringList &monthNames() {
    static const QStringList names{"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                   "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
    return names;
}

QString productKindName(int naimen) {
    // 0 gives the first text and any other value gives the second.
    return naimen == 0 ? QStringLiteral("Готовая продукция") : QStringLiteral("Заготовки");
}
