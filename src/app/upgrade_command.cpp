/*
 * Runs the database upgrade from the command line. It checks the settings files, builds the
 * connection settings from them and the positional arguments, connects, applies the pending
 * migrations stamped with the build date and time, and reports the result. Applied names go to
 * stdout and everything else to stderr. It returns 0 on success, and 1 on a settings error or on
 * any DbError raised while connecting or upgrading.
 */
#include "app/upgrade_command.h"

#include "core/connection_string.h"
#include "core/database.h"
#include "core/db_error.h"
#include "core/migrations.h"

#include <QTextStream>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace {
void say(FILE *to, const QString &text) {
    std::fprintf(to, "%s\n", text.toUtf8().constData());
    // Flushed at once so each line appears in order with the prompts written to stderr, even when
    // output is piped.
    std::fflush(to);
}

// One line from the terminal (without echo when asked) or, when there is none, from the standard
// input.
QString askLine(const QString &prompt, bool hidden) {
    std::fprintf(stderr, "%s", prompt.toUtf8().constData());
    std::fflush(stderr);
    // Echo is switched off only for a real terminal; piped input is read as is.
    const bool terminal = isatty(STDIN_FILENO);
    termios saved{};
    if (terminal && hidden) {
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // TCSAFLUSH also drops input typed before the prompt, so nothing stale is taken as the
        // password.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    QTextStream in(stdin);
    const QString line = in.readLine();
    if (terminal && hidden) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The user's Enter was not echoed, so the next output would otherwise start on the
        // prompt's line.
        std::fprintf(stderr, "\n");
    }
    return line;
}

bool authenticationFailed(const QString &text) {
    // The driver's text is matched by words, in English or by the Russian stem, since the error
    // carries no separate code for a refused login here.
    return text.contains(QLatin1String("password"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("authentication"), Qt::CaseInsensitive) ||
           text.contains(QStringLiteral("парол"), Qt::CaseInsensitive);
}
} // namespace

int upgradeDatabaseCommand(const QStringList &positional, int buildDate, int buildTime) {
    const QStringList errors = settingsErrors(defaultSettingsFiles());
    if (!errors.isEmpty()) {
        for (const QString &e : errors)
            say(stderr, e);
        return 1;
    }
    ConnectionSettings settings = databaseSettings(positional, defaultSettingsFiles());
    for (const QString &w : settingsWarnings(defaultSettingsFiles()))
        say(stderr, w);
    // With personal accounts the settings file names the start account, which may only read the
    // version: the upgrade runs as the database's owner, named by PGUSER or asked for, with the
    // password from PGPASSWORD, the PostgreSQL password file, or asked for, as psql does.
    const bool asOwner = personalAccountsOn(defaultSettingsFiles());
    if (asOwner) {
        // The start account from the settings file is replaced, and its password dropped unless
        // PGPASSWORD gives one.
        settings.user = qEnvironmentVariable("PGUSER");
        if (settings.user.isEmpty())
            settings.user =
                askLine(QStringLiteral("Учётная запись владельца базы данных: "), false).trimmed();
        settings.password = qEnvironmentVariable("PGPASSWORD");
    }
    try {
        Database db("upgrade");
        try {
            db.connect(connectionString(settings));
        } catch (const DbError &e) {
            // A password is asked for only once, and only as owner with no password yet and a
            // refusal that reads as authentication; any other failure, or a second refusal after
            // asking, reaches the outer handler.
            if (!asOwner || !settings.password.isEmpty() || !authenticationFailed(e.text()))
                throw;
            settings.password = askLine(QStringLiteral("Пароль пользователя %1: ").arg(settings.user), true);
            db.connect(connectionString(settings));
        }
        // Returns the names of the migrations applied, so an empty list means none were pending.
        const QStringList applied = upgradeDatabase(db, buildStampText(buildDate, buildTime));
        if (applied.isEmpty())
            say(stdout, QStringLiteral("База данных уже обновлена: нечего применять (%1).")
                            .arg(settings.description()));
        for (const QString &name : applied)
            say(stdout, QStringLiteral("Применено: %1").arg(name));
        for (const QString &note : upgradeNotes(db))
            say(stderr, note);
        return 0;
    } catch (const DbError &e) {
        say(stderr, QStringLiteral("Обновление базы данных не выполнено (%1):").arg(settings.description()));
        say(stderr, e.text());
        if (asOwner)
            say(stderr, QStringLiteral("Обновление выполняет владелец базы данных (как правило, тот, кто её "
                                       "создал): PGUSER=владелец piecework --upgrade-database"));
        return 1;
    }
}
