#pragma once
// How a worker's money is counted, for every view and report that shows it: the lines are the
// database's pay lines (accounts_dep.pay_lines: each line's exact amount and its kopecks, by the
// rules of migration 0010), their exact amounts are summed, and the sum is rounded once to kopecks.
#include "core/wage_rules.h"

#include <QString>

// The kinds of pay lines: a shift record's piece work, household work paid by its norm, household
// work at the worker's average piece rate, back pay for records of a closed month (paid in a later
// one; migration 0011), a member's share of a brigade job (migration 0013).
constexpr int kPieceLines = 1;
constexpr int kHouseholdLines = 2;
constexpr int kAveragePieceLines = 3;
constexpr int kBackPayLines = 4;
constexpr int kBrigadeLines = 5;

// The kinds paid as piece work (a record's line and a member's share of a brigade job): the
// condition that the kind column is one of them, or (of = false) none of them.
QString pieceWorkSql(const QString &kindColumn, bool of = true);

// An exact sum rounded once to kopecks (half a kopeck up, as the database rounds).
QString kopecksSql(const QString &exactSum);
