#pragma once
// A brigade's job as the workstation reads and writes it (accounts_dep.brigade_job and its
// members): one piece job of a team, priced by the database as a record is, its amount split by
// the database among the members by hours x КТУ. A save writes the job only while it has the
// version read (another workstation's change is refused) and gives each member's day cells of the
// job's shift their fresh totals, as a record's save does.
#include "core/brigade_split.h"
#include "core/id.h"

#include <QDate>
#include <QString>
#include <QVector>

class Database;
class TDataModule6;

struct BrigadeJob {
    Id id = 0;          // 0: a job not saved yet
    qint64 version = 0; // the row version read
    QDate date;
    int shift = 1;
    bool dayOff = false;
    Id product = 0;
    Id operation = 0;
    qint64 pieces = 0;
    int defects = 0;
    int colour = 0;
    bool accepted = false;
    double price = 0; // as the database derived it
    QVector<BrigadeMember> members;
};

// The job and its members, as the database holds them now.
BrigadeJob readBrigadeJob(Database &db, Id job);

// A shown job's line of the day's list.
struct BrigadeJobLine {
    Id id = 0;
    qint64 version = 0;
    int shift = 0;
    QString product, operation, members;
    qint64 pieces = 0;
    int defects = 0;
    double price = 0;
    QString amount; // the team's amount in kopecks, as the database rounds it
    bool accepted = false;
};
QVector<BrigadeJobLine> brigadeJobsOfDay(Database &db, const QDate &day);

// Each member's share of a saved job, in kopecks, by worker: the database's split.
QVector<QPair<Id, qint64>> savedShares(Database &db, Id job, const QDate &day);

// Saves a new job (before is null) or a change of before; returns the job's number.
Id saveBrigadeJob(TDataModule6 &dm, const BrigadeJob &job, const BrigadeJob *before);
// Deletes the job as it was read; its members' day cells lose its hours.
void deleteBrigadeJob(TDataModule6 &dm, const BrigadeJob &job);
// The warehouse's mark flipped on the job as it was read.
void flipBrigadeAcceptance(Database &db, const BrigadeJob &job);
