/*
 * Builds SQL fragments from the pay-line kinds and the database's kopeck function.
 */
#include "core/money_rule.h"

QString pieceWorkSql(const QString &kindColumn, bool of) {
    // ("k", false) yields "k not in (1,5)".
    return QStringLiteral("%1 %2 (%3,%4)")
        .arg(kindColumn, of ? "in" : "not in")
        .arg(kPieceLines)
        .arg(kBrigadeLines);
}

QString kopecksSql(const QString &exactSum) {
    return QStringLiteral("accounts_dep.kopecks(%1)").arg(exactSum);
}
