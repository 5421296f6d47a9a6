#include "core/money_rule.h"

QString pieceAmountSql(const QString &alias) {
    return QStringLiteral("(%1.kol_vo-%1.brak)*%1.cena::numeric").arg(alias);
}

QString entryAmountSql(const QString &alias) {
    return QStringLiteral("%1.cnt*%1.price").arg(alias);
}

QString kopecksSql(const QString &exactSum) {
    return QStringLiteral("round(%1, 2)").arg(exactSum);
}
