#pragma once
// A norm's price valid from a date, as the administrator enters it: where the date lies before
// today, what it changes is said first (records of open months repriced, back pay for closed ones)
// and the price is entered only on "Да". The database reprices and writes the back pay
// (accounts_dep.set_norm_price), refusing every other account.
#include "core/id.h"

#include <QDate>
#include <QString>
#include <QStringList>

class Database;

// What a price version does: the records of open months repriced (of how many workers, in which
// months, "MM.YYYY"), their difference, and the records of closed months whose difference becomes
// back pay. Money as exact decimal text.
struct PriceVersionEffect {
    qint64 records = 0, workers = 0, closedRecords = 0;
    QStringList months;
    QString difference, closedDifference;

    static PriceVersionEffect preview(Database &db, Id normId, const QDate &from, double price);
    // The question asked before a version from the past is entered.
    QString question(const QDate &from, double price) const;
};

// Enters the version; false when the user declined (nothing written).
bool enterPriceVersion(Database &db, Id normId, const QDate &from, double price);
