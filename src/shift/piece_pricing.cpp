/*
 * Rounds prices to 4 decimals, computes a record's pay exactly in whole ten-thousandths, and
 * formats prices for display or for SQL text.
 */
#include "shift/piece_pricing.h"

#include "core/formatting.h"

#include <QLocale>
#include <cfenv>
#include <cmath>

double round4(double value) {
    const long double scaled = static_cast<long double>(value) * 10000.0L;
    // The current rounding mode is saved and restored, so callers keep whatever mode they had.
    // Forcing FE_TONEAREST makes nearbyintl round to nearest with ties to even. For example,
    // 12.34567 becomes 123456.7 when scaled, then 123457, then 12.3457.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const long double whole = std::nearbyintl(scaled);
    std::fesetround(saved);
    return static_cast<double>(whole * 0.0001L);
}

QString recordPayText(qint64 goodPieces, double price4) {
    // The price becomes whole ten-thousandths before it is multiplied. For example, 12.945 is
    // 129450, and times 12 pieces gives 1553400.
    const qint64 tenThousandths = std::llround(price4 * 10000.0) * goodPieces;
    const qint64 magnitude = tenThousandths < 0 ? -tenThousandths : tenThousandths;
    // The +50 is applied to the magnitude, so halves round away from zero. For example, 1553400
    // becomes 15534 kopecks, which is "155.34", and 150 becomes 2 kopecks, which is "0.02".
    const qint64 kopecks = (magnitude + 50) / 100;
    const QString text = QString("%1.%2").arg(kopecks / 100).arg(kopecks % 100, 2, 10, QLatin1Char('0'));
    return tenThousandths < 0 ? '-' + text : text;
}

QString priceDisplay(double value) {
    return shortestNumber(value, QLocale().decimalPoint().at(0));
}

QString priceSql(double value) {
    return shortestNumber(value, QLatin1Char('.'));
}
