#pragma once
// The warehouse's acceptance mark of a shift record: "ok" or "да" accepted, anything else not.
#include <QString>

inline bool isAcceptedMark(const QString &mark) {
    return mark == QLatin1String("ok") || mark == QStringLiteral("да");
}

// The same rule in a statement, for the mark column given ("s.ok"): true when accepted.
inline QString acceptedMarkSql(const QString &column) {
    return QStringLiteral("coalesce(trim(%1), '') in ('ok', 'да')").arg(column);
}
