/*
 * Previews and enters a new norm price valid from a day, through the database functions
 * price_version_preview and set_norm_price. A day before today first runs the preview and asks the
 * user with a question built from its counts. Today or a later day is entered without asking.
 */
#include "shift/price_versions.h"

#include "core/clock.h"
#include "core/database.h"
#include "core/formatting.h"
#include "shift/piece_pricing.h"
#include "ui/seams.h"

#include <QSqlQuery>

namespace {
// Both functions are queried with these same columns, so effectOf reads them by position. Both
// differences are rounded to kopecks in the statement.
const QString kColumns =
    "records, workers, months, round(difference, 2), closed_records, round(closed_difference, 2)";

PriceVersionEffect effectOf(QSqlQuery &q) {
    PriceVersionEffect e;
    // When no row comes back, the effect keeps its defaults and question treats it as "nothing
    // changes" only if those defaults are zero counts.
    if (!q.next())
        return e;
    e.records = q.value(0).toLongLong();
    e.workers = q.value(1).toLongLong();
    // "2026.03, 2026.04" as the months read: "03.2026, 04.2026".
    for (const QString &m : q.value(2).toString().split(", ", Qt::SkipEmptyParts))
        e.months << m.mid(5) + '.' + m.left(4);
    e.difference = q.value(3).toString();
    e.closedRecords = q.value(4).toLongLong();
    e.closedDifference = q.value(5).toString();
    return e;
}

// "+123,45 р." / "-6,74 р.".
QString signedMoney(const QString &decimal) {
    // An empty value counts as zero and gets a plus sign like any value that is not negative.
    const QString text = roundedDecimalText(decimal.isEmpty() ? QStringLiteral("0") : decimal, 2);
    return (text.startsWith('-') ? text : '+' + text) + " р.";
}
} // namespace

PriceVersionEffect PriceVersionEffect::preview(Database &db, Id normId, const QDate &from, double price) {
    QSqlQuery q =
        db.run("select " + kColumns +
                   " from accounts_dep.price_version_preview(cast(:n as integer), cast(:d as date), :p)",
               {{"n", normId}, {"d", from}, {"p", price}});
    return effectOf(q);
}

QString PriceVersionEffect::question(const QDate &from, double price) const {
    QString text = QString("Цена нормы с %1: %2.\n").arg(sqlDate(from), priceDisplay(price));
    // With no open or closed records affected, only the price and a short confirmation are asked.
    if (records == 0 && closedRecords == 0)
        return text + "Записей, цену которых она меняет, нет.\nВвести цену?";
    if (records > 0)
        text += QString("Записи открытых месяцев (%1): %2 у %3 будут пересчитаны, разница %4\n")
                    .arg(months.join(", "), countText(records, "запись", "записи", "записей"),
                         countText(workers, "рабочего", "рабочих", "рабочих"), signedMoney(difference));
    if (closedRecords > 0)
        text +=
            QString("Записи закрытых месяцев не меняются: их %1, разница %2 будет начислена "
                    "перерасчётом в первом открытом месяце (уменьшение — после утверждения).\n")
                .arg(countText(closedRecords, "запись", "записи", "записей"), signedMoney(closedDifference));
    return text + "Ввести цену?";
}

bool enterPriceVersion(Database &db, Id normId, const QDate &from, double price) {
    // Only a back-dated price can change records that already exist, so only then is the effect
    // shown and confirmed.
    if (from < today()) {
        const PriceVersionEffect effect = PriceVersionEffect::preview(db, normId, from, price);
        if (!askYesNo(effect.question(from, price), "Новая цена"))
            return false;
    }
    // The rows the statement returns are not read. The function returns false only when the user
    // declines.
    db.run("select " + kColumns +
               " from accounts_dep.set_norm_price(cast(:n as integer), cast(:d as date), :p)",
           {{"n", normId}, {"d", from}, {"p", price}});
    return true;
}
