#include "core/money_rule.h"

QString kopecksSql(const QString &exactSum) {
    return QStringLiteral("accounts_dep.kopecks(%1)").arg(exactSum);
}
