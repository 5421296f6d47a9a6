#include "core/migrations.h"

#include "core/database.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace {
// Advisory lock key of the upgrade: one workstation upgrades at a time.
constexpr int kUpgradeLock = 74100;

void ensureTable(Database &db) {
    db.run("create table if not exists accounts_dep.schema_migration (version integer primary key, "
           "name text not null, applied_at timestamp not null default now(), build text)");
    // What exactly was applied: a landed migration never changes, and a difference is said.
    db.run("alter table accounts_dep.schema_migration add column if not exists checksum text");
}

// The earlier forms of landed migrations that a later migration brings to today's (so that their
// checksum is no difference to speak of once that one is applied): the money-rights migration's
// first two forms (0009 repairs them), and the wage rules' form marked safe in parallel, which
// databases made while it stood applied (0012 marks today's form so).
struct RepairedForms {
    QStringList checksums;
    int repairedBy = 0;
};
const QHash<int, RepairedForms> &repairedForms() {
    static const QHash<int, RepairedForms> forms{
        {7,
         {{QStringLiteral("16fe7837a01352148112980f5657d9b25c8813f401aa6348a930c63172427124"),
           QStringLiteral("5275238dbbbf66987759b094797512d11595a0e79ec914bbae0c6a42295fdf7b")},
          9}},
        {10, {{QStringLiteral("72c715d7b37d23d98cf780c768fc40b619a23f35a2c66106e96cee448fb4920d")}, 12}}};
    return forms;
}

// A migration that must run before another when both are missing ("-- before: 0008" on its first
// line): the repair of an earlier migration's first form, which the other relies on.
int runsBefore(const Migration &m) {
    static const QRegularExpression before(QStringLiteral(R"(^-- before: (\d{4})\s*$)"),
                                           QRegularExpression::MultilineOption);
    const QRegularExpressionMatch found = before.match(m.sql.left(200));
    return found.hasMatch() ? found.captured(1).toInt() : 0;
}

} // namespace

QVector<Migration> upgradeOrder(QVector<Migration> missing) {
    QVector<Migration> ordered;
    for (const Migration &m : missing)
        if (runsBefore(m) == 0 || std::none_of(missing.begin(), missing.end(), [&](const Migration &o) {
                return o.version == runsBefore(m);
            }))
            ordered.append(m);
    for (const Migration &m : missing) {
        const int other = runsBefore(m);
        if (other == 0 || std::none_of(ordered.begin(), ordered.end(),
                                       [&](const Migration &o) { return o.version == other; }))
            continue;
        const auto at = std::find_if(ordered.begin(), ordered.end(),
                                     [&](const Migration &o) { return o.version == other; });
        ordered.insert(at, m);
    }
    return ordered;
}

namespace {

QSet<int> appliedVersions(Database &db) {
    QSet<int> applied;
    QSqlQuery exists = db.run("select to_regclass('accounts_dep.schema_migration') is not null");
    if (!exists.next() || exists.value(0).toString() == "0" || exists.value(0).toString() == "false")
        return applied;
    exists.finish();
    QSqlQuery q = db.run("select version from accounts_dep.schema_migration");
    while (q.next())
        applied.insert(q.value(0).toInt());
    return applied;
}
} // namespace

QString migrationChecksum(const Migration &m) {
    return QString::fromLatin1(QCryptographicHash::hash(m.sql.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString buildStampText(int buildDate, int buildTime) {
    return QString("%1.%2").arg(buildDate).arg(buildTime);
}

QVector<Migration> programMigrations() {
    QVector<Migration> list;
    const QDir dir(":/migrations");
    static const QRegularExpression numbered(R"(^(\d{4})_.*\.sql$)");
    for (const QString &file : dir.entryList({"*.sql"}, QDir::Files, QDir::Name)) {
        const QRegularExpressionMatch m = numbered.match(file);
        if (!m.hasMatch())
            continue;
        QFile f(dir.filePath(file));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        list.append({m.captured(1).toInt(), file.chopped(4), QString::fromUtf8(f.readAll())});
    }
    return list;
}

QVector<Migration> missingMigrations(Database &db, const QVector<Migration> &migrations) {
    const QSet<int> applied = appliedVersions(db);
    QVector<Migration> missing;
    for (const Migration &m : migrations)
        if (!applied.contains(m.version))
            missing.append(m);
    return missing;
}

QStringList upgradeDatabase(Database &db, const QString &build, const QVector<Migration> &migrations) {
    ensureTable(db);
    QStringList done;
    for (const Migration &m : upgradeOrder(missingMigrations(db, migrations))) {
        Transaction tx(db);
        // An upgrade waits for another workstation's, and its indexes for the tables' writers,
        // longer than an action waits for a row.
        db.run("set local lock_timeout = '300s'");
        db.run(QString("select pg_advisory_xact_lock(%1)").arg(kUpgradeLock));
        // Another workstation may have applied it while this one waited.
        QSqlQuery again =
            db.run("select count(*) from accounts_dep.schema_migration where version=:v", {{"v", m.version}});
        if (again.next() && again.value(0).toInt() > 0)
            continue;
        again.finish();
        for (const QString &statement : splitStatements(m.sql))
            db.run(statement);
        db.run(
            "insert into accounts_dep.schema_migration(version, name, build, checksum) values (:v, :n, :b, "
            ":c)",
            {{"v", m.version}, {"n", m.name}, {"b", build}, {"c", migrationChecksum(m)}});
        tx.commit();
        done << m.name;
    }
    return done;
}

QStringList changedMigrations(Database &db, const QVector<Migration> &migrations) {
    QStringList said;
    QSqlQuery has =
        db.run("select count(*) from information_schema.columns where table_schema='accounts_dep' "
               "and table_name='schema_migration' and column_name='checksum'");
    if (!has.next() || has.value(0).toInt() == 0)
        return said;
    has.finish();
    QHash<int, QString> recorded;
    QSqlQuery q =
        db.run("select version, checksum from accounts_dep.schema_migration where checksum is not null");
    while (q.next())
        recorded.insert(q.value(0).toInt(), q.value(1).toString());
    for (const Migration &m : migrations) {
        const auto at = recorded.constFind(m.version);
        if (at == recorded.cend() || *at == migrationChecksum(m))
            continue;
        // An earlier form that a later migration of this build repairs, once that one is applied.
        const RepairedForms repair = repairedForms().value(m.version);
        const bool repaired = repair.checksums.contains(*at) && recorded.contains(repair.repairedBy);
        if (!repaired)
            said << QStringLiteral(
                        "Миграция %1 применена к базе не в том виде, что в этой сборке (контрольные суммы "
                        "различаются): сравните схему базы с новой базой этой сборки.")
                        .arg(m.name);
    }
    return said;
}

QStringList upgradeNotes(Database &db) {
    QStringList notes = changedMigrations(db);
    // Only the owner may make the index (and call the function).
    QSqlQuery fn = db.run("select coalesce(has_function_privilege(to_regprocedure("
                          "'accounts_dep.make_timesheet_key_unique()'), 'execute'), false)");
    const bool exists = fn.next() && fn.value(0).toBool();
    fn.finish();
    if (!exists)
        return notes;
    QSqlQuery q = db.run("select accounts_dep.make_timesheet_key_unique()");
    if (q.next() && !q.value(0).toString().isEmpty())
        notes << q.value(0).toString();
    return notes;
}

QStringList splitStatements(const QString &script) {
    QStringList statements;
    QString current;
    const qsizetype n = script.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = script[i];
        if (c == '-' && i + 1 < n && script[i + 1] == '-') {
            // A comment runs to the end of the line; it is left out.
            while (i < n && script[i] != '\n')
                ++i;
            current += '\n';
            continue;
        }
        if (c == '\'') {
            // A string; '' inside it is a quote.
            current += c;
            for (++i; i < n; ++i) {
                current += script[i];
                if (script[i] == '\'') {
                    if (i + 1 < n && script[i + 1] == '\'') {
                        current += script[++i];
                        continue;
                    }
                    break;
                }
            }
            continue;
        }
        if (c == '$') {
            // A dollar quote: $$ or $tag$, closed by the same tag.
            static const QRegularExpression tagPattern(R"(\$[A-Za-z_]*\$)");
            const QRegularExpressionMatch tag = tagPattern.match(
                script, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
            if (tag.hasMatch()) {
                const qsizetype end = script.indexOf(tag.captured(0), i + tag.capturedLength());
                const qsizetype stop = end < 0 ? n : end + tag.capturedLength();
                current += script.mid(i, stop - i);
                i = stop - 1;
                continue;
            }
        }
        if (c == ';') {
            if (!current.trimmed().isEmpty())
                statements << current.trimmed();
            current.clear();
            continue;
        }
        current += c;
    }
    if (!current.trimmed().isEmpty())
        statements << current.trimmed();
    return statements;
}

QStringList migrationNames(const QVector<Migration> &migrations) {
    QStringList names;
    for (const Migration &m : migrations)
        names << m.name;
    return names;
}

QString upgradeNeededMessage(const QStringList &names) {
    return QStringLiteral("База данных требует обновления: не применены обновления %1. Обновите её командой "
                          "\"piecework --upgrade-database\" (на сервере достаточно одного раза) или войдите "
                          "администратором, чтобы обновить её сейчас.")
        .arg(names.join(", "));
}
