/*
 * Holds the program's shared connection, datasets and commands, and decides where reports read.
 * The constructor binds every dataset and command to ADO_DB. Oper reads list prices valid on its
 * "day" parameter, which setPriceDay changes and then rereads. reportsSource connects the
 * portioned connection, falling back to the main server or refusing as reportsPolicy says, and
 * then runs refuseDisabledAccount and standbyDataNote on whichever server it chose. lookup and
 * CheckDuplicate share the Control dataset, so each call replaces its statement and parameters and
 * closes it after reading.
 */
#include "ui/data_module.h"

#include "core/clock.h"
#include "core/db_error.h"
#include "ui/seams.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QThread>

// The portioned connection gets a name of its own built from connectionName, for example
// "ADO_DB_portioned", so it is a second connection and not the main one reused.
TDataModule6::TDataModule6(QObject *parent, const QString &connectionName)
    : QObject(parent), ADO_DB(connectionName), Workers(ADO_DB, "Workers"), Izdel(ADO_DB, "Izdel"),
      Vid_oper(ADO_DB, "Vid_oper"), Oper(ADO_DB, "Oper"), Smena1(ADO_DB, "Smena1"), Smena2(ADO_DB, "Smena2"),
      Smena3(ADO_DB, "Smena3"), Smena4(ADO_DB, "Smena4"), H_Tabel_1(ADO_DB, "H_Tabel_1"),
      H_Tabel_2(ADO_DB, "H_Tabel_2"), H_Tabel_3(ADO_DB, "H_Tabel_3"), Control(ADO_DB, "Control"),
      SQL_exec(ADO_DB, "SQL_exec"), DelSmena(ADO_DB, "DelSmena"), H_Tabel_ins(ADO_DB, "H_Tabel_ins"),
      Oper_ins(ADO_DB, "Oper_ins"), Oper_ed(ADO_DB, "Oper_ed"),
      Oper_del(ADO_DB, "Oper_del", "delete from accounts_dep.oper where id=:id"),
      portioned_(connectionName + "_portioned") {
    setObjectName("DataModule6");
    Workers.setSql({"select * from accounts_dep.person order by fio"});
    Izdel.setSql({"select *  from accounts_dep.IZDEL order by marka"});
    Vid_oper.setSql({"select * from accounts_dep.VID_OPER order by vid"});
    // The list price is the database's, valid on the day the list is for (list_price_span), as every
    // check and statement takes it.
    Oper.setSql({
        "select izdel.MARKA, vid_oper.VID, oper.NAIMEN, (SELECT (CASE naimen WHEN 0 THEN 'Готовая продукция' "
        "ELSE "
        "'Заготовки' END)) as nmn,",
        "lp.norms norma, lp.price::numeric cena,",
        "oper.id, oper.i_id, oper.VID as oper_vid from "
        "accounts_dep.list_price_span lp join accounts_dep.OPER on lp.o_id=oper.id join "
        "accounts_dep.IZDEL "
        "on OPER.i_id=IZDEL.id join",
        "accounts_dep.VID_OPER on oper.vid=vid_oper.id where lp.valid_from <= cast(:day as date) and "
        "cast(:day as date) < lp.valid_to "
        "order by izdel.marka, vid_oper.vid, oper.naimen",
    });
    // The list starts on today's prices until setPriceDay moves it.
    Oper.setParam("day", today());
    // The day sheet's shift lists and the shift timesheets get their statements from their own
    // folders (prepareStatements at start-up).
}

TDataModule6::~TDataModule6() = default;

void TDataModule6::setPriceDay(const QDate &day) {
    // An invalid day, or the day already set, changes nothing and avoids a needless reread.
    if (!day.isValid() || day == priceDay())
        return;
    Oper.setParam("day", day);
    // A closed list only keeps the new parameter and uses it when it is next opened.
    if (!Oper.isOpen())
        return;
    // Remembers the current operation's id so that after the reread the cursor returns to the same
    // row; an empty list has no row to return to.
    const QVariant id = Oper.isEmpty() ? QVariant() : Oper.value("id");
    Oper.close();
    Oper.open();
    if (!id.isNull())
        Oper.locate("id", id);
}

QDate TDataModule6::priceDay() const {
    return Oper.param("day").toDate();
}

QString TDataModule6::portionedConnectionString() const {
    return readOnlyPortioned(reportsConnectionString.isEmpty() ? ADO_DB.connectionString()
                                                               : reportsConnectionString);
}

TDataModule6::ReportsSource TDataModule6::reportsSource() {
    ReportsSource source{portionedConnectionString(), {}};
    try {
        // Connecting is itself the test of whether the reports server answers; it throws DbError
        // when the server does not.
        portionedConnection();
    } catch (const DbError &) {
        const QString main = readOnlyPortioned(ADO_DB.connectionString());
        // When the reports string already equals the main one there is nowhere to fall back to, so
        // the original error goes on.
        if (source.connectionString == main)
            throw;
        if (!reportsPolicy.fallBack)
            throw DbError(
                QStringLiteral("Сервер отчетов не отвечает: отчет не построен. Попробуйте позже или "
                               "обратитесь к администратору."),
                true);
        showInfo(QStringLiteral("Сервер отчетов не отвечает: отчет строится на основном сервере."),
                 QStringLiteral("Отчеты"));
        source.connectionString = main;
        // This connect can throw too, and its error then leaves reportsSource unhandled.
        portioned_.connect(main);
    }
    // Both checks run on the server chosen above, the account check first, so a disabled account
    // gets no standby message.
    refuseDisabledAccount();
    source.dataNote = standbyDataNote();
    return source;
}

void TDataModule6::refuseDisabledAccount() {
    // Disabling an account ends its sessions on the primary only: a standby's server cannot be
    // told to. The standby replays the role's change, so the report's own session asks it.
    QSqlQuery q = portioned_.run("select rolcanlogin from pg_roles where rolname = session_user");
    // No row counts as enabled. A true boolean is accepted in either text form, "1" or "true".
    const bool enabled = !q.next() || q.value(0).toString() == "1" || q.value(0).toString() == "true";
    q.finish();
    if (enabled)
        return;
    // Closing before throwing ends the disabled account's session on this server.
    portioned_.close();
    throw DbError(QStringLiteral("Учётная запись отключена администратором: отчет не построен."));
}

QString TDataModule6::standbyDataNote() {
    QSqlQuery q = portioned_.run("select pg_is_in_recovery()");
    // Any answer but "1", or no row at all, means the server is not a standby, so there is no
    // note.
    if (!q.next() || q.value(0).toString() != "1")
        return {};
    q.finish();
    // The one sound test of a standby's freshness: has it replayed what the primary had written at
    // this moment? The replay time alone says nothing of a standby whose link is gone or that has
    // replayed nothing since it started.
    QString lsn;
    try {
        // The position is read on the main connection. A failure there is swallowed and leaves lsn
        // empty, which the form check below then rejects.
        QSqlQuery p = ADO_DB.run("select pg_current_wal_lsn()::text");
        if (p.next())
            lsn = p.value(0).toString();
    } catch (const DbError &) {
    }
    // Only text in the form hex digits, slash, hex digits passes, and that is also what lets lsn
    // be spliced into the statement text below.
    static const QRegularExpression lsnForm(QStringLiteral("^[0-9A-F]+/[0-9A-F]+$"));
    if (!lsnForm.match(lsn).hasMatch()) {
        showInfo(QStringLiteral("Основной сервер не отвечает: отчет строится на сервере отчетов и может не "
                                "содержать последних изменений."),
                 QStringLiteral("Отчеты"));
        return QStringLiteral("Данные могут не содержать последних изменений");
    }
    {
        // Polls every 100 ms until the standby's replay position reaches lsn or catchUpWaitSeconds
        // run out; with 3 seconds that is about 30 polls. Reaching it returns no note.
        WaitCursor wait;
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            QSqlQuery r = portioned_.run(QString("select pg_last_wal_replay_lsn() >= '%1'::pg_lsn").arg(lsn));
            if (r.next() && r.value(0).toString() == "1")
                return {};
            if (waited.elapsed() >= qint64(reportsPolicy.catchUpWaitSeconds) * 1000)
                break;
            QThread::msleep(100);
        }
    }
    // Unix seconds of the last replayed transaction. This is null when the standby has replayed
    // none, and is then shown as "неизвестно".
    QSqlQuery t = portioned_.run("select extract(epoch from pg_last_xact_replay_timestamp())::bigint");
    const QVariant replayed = t.next() ? t.value(0) : QVariant();
    const QString at =
        replayed.isNull() || replayed.toString().isEmpty()
            ? QStringLiteral("неизвестно")
            : QDateTime::fromSecsSinceEpoch(replayed.toLongLong()).toString("dd.MM.yyyy hh:mm");
    showInfo(QStringLiteral("Сервер отчетов отстает от основного: отчет будет построен по данным на %1 "
                            "(изменения после этого времени в него не войдут).")
                 .arg(at),
             QStringLiteral("Отчеты"));
    return QStringLiteral("Данные на ") + at;
}

Database &TDataModule6::portionedConnection() {
    const QString wanted = portionedConnectionString();
    // Reconnects when the connection is closed or when the wanted string has changed since the
    // last connect, for example after new report settings.
    if (!portioned_.isOpen() || portioned_.connectionString() != wanted)
        portioned_.connect(wanted);
    return portioned_;
}

Dataset &TDataModule6::shiftQuery(int shiftNumber) {
    switch (shiftNumber) {
    case 2:
        return Smena2;
    case 3:
        return Smena3;
    case 4:
        return Smena4;
    default:
        return Smena1;
    }
}

QVariant TDataModule6::lookup(const QString &statement, const QString &field, const SqlParams &params) {
    // Closing and clearing first keeps a previous caller's statement and parameters out of this
    // look-up.
    Control.close();
    Control.clearSql();
    Control.addSql(statement);
    Control.clearParams();
    for (const auto &p : params)
        Control.setParam(p.first, p.second);
    Control.open();
    // An empty result gives a null QVariant; CheckDuplicate's toInt turns that into 0, which
    // counts as no duplicate.
    const QVariant v = Control.isEmpty() ? QVariant() : Control.value(field);
    Control.close();
    return v;
}

bool TDataModule6::CheckDuplicate(const QString &statement, const QString &message, const SqlParams &params) {
    const int cnt = lookup(statement, "cnt", params).toInt();
    if (cnt > 0) {
        showError(message, QStringLiteral("Ошибка"));
        return true;
    }
    return false;
}

QString TDataModule6::ReplaceDecimalSeparator(const QString &text) const {
    QString result = text;
    // Only one separator is replaced, the first comma, or else the first dot: "12,5" with
    // Delimiter "." becomes "12.5".
    qsizetype at = result.indexOf(',');
    if (at < 0)
        at = result.indexOf('.');
    if (at >= 0)
        result.replace(at, 1, Delimiter);
    return result;
}
