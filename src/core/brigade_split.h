#pragma once
// A brigade job's amount split among its members by hours x КТУ, to the kopeck. The database holds
// the rule (accounts_dep.brigade_shares, migration 0013), which pays; the editor shows the shares as
// they are typed by this one, and a test requires the two to agree on random teams.
#include "core/id.h"

#include <QString>
#include <QVector>

struct BrigadeMember {
    Id worker = 0;
    int hours = 0;
    // The coefficient of labour participation, in hundredths (1.20 is 120): exact, as the
    // database's numeric(3,2).
    int ktuHundredths = 100;
};

// The largest КТУ and its step, in hundredths, as the database bounds them.
constexpr int kMostKtuHundredths = 200;
constexpr int kKtuStepHundredths = 5;

// Each member's share in kopecks, in the members' order: the team's kopecks x weight / sum of
// weights rounded down, then the kopecks left one each to the largest remainders (ties: the larger
// weight, then the smaller worker number). Empty when every weight is 0.
QVector<qint64> splitKopecks(qint64 teamKopecks, const QVector<BrigadeMember> &members);

// The pay statement's words for a member's share (SQL over the job's and the member's rows and
// the share): "Бригадный наряд №N: 1 234,56 из 4 567,89; 8 ч, КТУ 1,2".
QString brigadeShareTextSql(const QString &job, const QString &member, const QString &share);
