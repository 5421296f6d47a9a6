#pragma once
// The shared data module: the program's one connection and the queries and commands several
// windows share (shift lists, reference lists, monthly shift timesheets, scratch objects).
#include "core/command.h"
#include "core/connection_string.h"
#include "core/database.h"
#include "core/dataset.h"

#include <QDate>
#include <QObject>

class TDataModule6 : public QObject {
    Q_OBJECT
public:
    // connectionName: a second module (another workstation in a test) needs a connection of its own.
    explicit TDataModule6(QObject *parent = nullptr,
                          const QString &connectionName = QStringLiteral("ADO_DB"));
    ~TDataModule6() override;

    Database ADO_DB;
    // A second connection to the same database that reads results in portions (a cursor) instead
    // of whole, for the long reads of reports. Opened on first use.
    Database &portionedConnection();
    // Where the reports read in portions: the reports' server (or the main one), read with a
    // cursor, a portion of rows at a time.
    QString portionedConnectionString() const;
    // The day the price list is for: its prices are those valid then. An open list is read again
    // and stays on its row.
    void setPriceDay(const QDate &day);
    QDate priceDay() const;
    // The reports' own connection (its settings may name a server of its own); empty: the main
    // connection's.
    QString reportsConnectionString;
    ReportsServerPolicy reportsPolicy;

    // Where a report reads now, made ready on the portioned connection: the reports' server when it
    // answers, else as the policy says the main server (said in a message) or a refusal (thrown);
    // and when that server is a standby that has not replayed what the primary had written at the
    // call (within the policy's short wait), the note the report's heading carries ("Данные на
    // dd.mm.yyyy hh:mm", "неизвестно" when it replayed nothing), said before the report is made.
    // Refused (thrown) when the session's account has been disabled meanwhile.
    struct ReportsSource {
        QString connectionString;
        QString dataNote;
    };
    ReportsSource reportsSource();
    // Throws when the reports session's account has been disabled (its session on a standby lives on).
    void refuseDisabledAccount();
    // The note of the portioned connection's server when it is a standby behind the primary (told
    // in a message too); empty when current or not a standby.
    QString standbyDataNote();
    // The connection reports read on (not yet connected until portionedConnection or reportsSource).
    Database &reportsDatabase() { return portioned_; }
    // The settings the program started with (the reports' too) and whether each person logs in
    // with an account of their own, which then replaces the start's user and password.
    ConnectionSettings startSettings, reportsStartSettings;
    bool personalAccounts = false;
    // Migrations this build needs that the database lacks (found at start): only an administrator
    // may log in, to apply them.
    QStringList pendingUpgrade;
    // Decimal separator the database expects in numbers spliced into statements; refreshed by
    // every version check.
    QString Delimiter;

    Dataset Workers;
    Dataset Izdel;
    Dataset Vid_oper;
    // The price list; its prices are those valid on its parameter "day" (setPriceDay).
    Dataset Oper;
    Dataset Smena1;
    Dataset Smena2;
    Dataset Smena3;
    Dataset Smena4;
    Dataset H_Tabel_1;
    Dataset H_Tabel_2;
    Dataset H_Tabel_3;
    Dataset Control;

    Command SQL_exec;
    Command DelSmena;
    Command H_Tabel_ins;
    Command Oper_ins;
    Command Oper_ed;
    Command Oper_del;

    // The shift list of a shift number: 2, 3, 4 their own, anything else shift 1.
    Dataset &shiftQuery(int shiftNumber);

    // Runs a count statement (one integer column cnt) through Control; when it counts more than 0,
    // shows message under "Ошибка" and returns true. User texts go in params, never in the text.
    bool CheckDuplicate(const QString &statement, const QString &message, const SqlParams &params = {});
    // Replaces the first "," (or, when there is none, the first ".") by Delimiter.
    QString ReplaceDecimalSeparator(const QString &text) const;

    // One look-up through Control: replaces its statement, opens it, reads one field of the first
    // row (null when there is none) and closes it.
    QVariant lookup(const QString &statement, const QString &field, const SqlParams &params = {});

private:
    Database portioned_;
};
