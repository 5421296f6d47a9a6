/*
 * Splits a brigade job's kopecks among its members by weight, and writes the SQL text that prints
 * a member's share on the pay statement.
 */
#include "core/brigade_split.h"

#include <algorithm>
#include <numeric>

// Example: 1000 kopecks over weights 800, 960 and 400 (total 2160) gives 370, 444 and 185 with
// remainders 800, 960 and 400. The one kopeck left goes to the largest remainder, making 370, 445
// and 185.
QVector<qint64> splitKopecks(qint64 teamKopecks, const QVector<BrigadeMember> &members) {
    QVector<qint64> weights;
    for (const BrigadeMember &m : members)
        weights << qint64(m.hours) * m.ktuHundredths;
    const qint64 total = std::accumulate(weights.begin(), weights.end(), qint64(0));
    // Covers an empty team too, so no division by zero follows.
    if (total <= 0)
        return {};
    QVector<qint64> shares, rests;
    qint64 left = teamKopecks;
    for (qint64 w : weights) {
        shares << teamKopecks * w / total;
        rests << teamKopecks * w % total;
        left -= shares.last();
    }
    QVector<int> order(members.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        if (rests[a] != rests[b])
            return rests[a] > rests[b];
        if (weights[a] != weights[b])
            return weights[a] > weights[b];
        return members[a].worker < members[b].worker;
    });
    for (int i = 0; i < left && i < order.size(); ++i)
        ++shares[order[i]];
    return shares;
}

namespace {
// An amount as the statements print money: "1 234,56", whatever the server's locale.
QString rublesSql(const QString &amount) {
    // Example: 1234.56 is formatted as "1,234.56", then translate swaps the separators to give "1
    // 234,56".
    return QString("translate(to_char(%1, 'FM999,999,990.00'), ',.', ' ,')").arg(amount);
}
} // namespace

// %1 and %2 are the job's and the member's row names, and %3 is the share; the team total is
// computed in SQL. КТУ 1.20 is trimmed to "1,2" and 1.00 to "1".
QString brigadeShareTextSql(const QString &job, const QString &member, const QString &share) {
    return QString("'Бригадный наряд №' || %1.id || ': ' || %3 || ' из ' || %4 || '; ' || %2.hours || ' ч, "
                   "КТУ ' || replace(rtrim(rtrim(to_char(%2.ktu, 'FM0.00'), '0'), '.'), '.', ',')")
        .arg(job, member, rublesSql(share),
             rublesSql(QString("accounts_dep.kopecks(accounts_dep.piece_amount(%1.kol_vo, %1.brak, %1.cena))")
                           .arg(job)));
}
