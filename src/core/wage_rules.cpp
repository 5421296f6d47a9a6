/*
 * Plain functions that turn the day-off, shift and night flags into pay factors and prices, along
 * with the tolerance a written price is checked against.
 */
#include "core/wage_rules.h"

#include <cmath>

double dayOffFactor(bool dayOff) {
    return dayOff ? 2 : 1;
}

double shiftFactor(int shift) {
    return shift == 3 ? 1.2 : shift == 4 ? 1.5 : 1;
}

double nightFactor(bool night) {
    return night ? shiftFactor(3) : 1;
}

// Only factors other than 1 are listed: a day off in shift 4 gives {2, 1.5}, and a working day in
// shift 1 gives an empty list.
QVector<double> pieceFactors(bool dayOff, int shift) {
    QVector<double> factors;
    if (dayOff)
        factors << dayOffFactor(true);
    if (shiftFactor(shift) != 1)
        factors << shiftFactor(shift);
    return factors;
}

// Multiplied in the database's order (list x day x shift), so that the binary result is its own.
double recordPrice(double listPrice, bool dayOff, int shift) {
    return listPrice * dayOffFactor(dayOff) * shiftFactor(shift);
}

bool priceTolerated(double price, double expected) {
    return std::fabs(price - expected) <= 0.0000501;
}

double householdPrice(double normPrice, bool dayOff, bool night) {
    return normPrice * dayOffFactor(dayOff) * nightFactor(night);
}

QString withoutRegionalFactor(const QString &amount) {
    return amount + '/' + QString::number(kRegionalFactor);
}
