#pragma once
// How a worker's money is counted, for every view and report that shows it: each line's amount
// exactly as the database computes it, the lines summed, and the sum rounded once to kopecks.
// A shift record pays its good pieces at its unit price (a double column, written to 4 decimals
// and read here as that decimal, so that no sum drifts in binary); a household or average-piece
// entry pays its hours at its rate.
#include <QString>

// The amount of one shift record of the table under alias.
QString pieceAmountSql(const QString &alias);
// The amount of one household or average-piece entry of the table under alias.
QString entryAmountSql(const QString &alias);
// An exact sum rounded once to kopecks (half a kopeck up, as the database rounds).
QString kopecksSql(const QString &exactSum);
