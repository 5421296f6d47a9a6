#pragma once
// The rules wages are made of, as the workstation needs them before a save (the grid and the
// editors show the price as it is typed). The database holds the same rules as functions of the
// program's schema (migration 0010: shift_factor, record_price, price_tolerated, household_price
// and the rest), which its triggers and the pay lines call; a test runs every combination through
// both and requires them to agree.
#include <QString>
#include <QVector>

// The two household work types: work paid by its norm, and work paid at the worker's own average
// piece rate.
constexpr int kHouseholdWork = 7777;
constexpr int kAveragePieceWork = 7778;
inline bool isHouseholdType(long long type) {
    return type == kHouseholdWork || type == kAveragePieceWork;
}

// 2 on a day off.
double dayOffFactor(bool dayOff);
// 1.2 in the third shift, 1.5 in overtime (shift 4), else 1.
double shiftFactor(int shift);
// Household work at night is paid as the third shift.
double nightFactor(bool night);

// A record's factors in the order the statements name them: the day off's, then the shift's.
QVector<double> pieceFactors(bool dayOff, int shift);
// A record's piece price: its list price x its factors.
double recordPrice(double listPrice, bool dayOff, int shift);
// A written price the database accepts for the one expected: within half a unit of the 4th decimal.
bool priceTolerated(double price, double expected);

// The regional factor the pay includes: the reports also show an amount without it.
constexpr double kRegionalFactor = 1.2;
// An amount (an expression of SQL or of a report layout) without the regional factor.
QString withoutRegionalFactor(const QString &amount);

// A household entry's price by its norm: the norm's price x 2 on a day off, x1.2 at night.
double householdPrice(double normPrice, bool dayOff, bool night);
