#include "core/settings_file.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <unistd.h>

namespace {
// A quoted value: the text between the quotes with \" and \\ undone; anything after the closing
// quote is ignored.
QString unquote(const QString &value) {
    QString out;
    for (int i = 1; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == '"')
            break;
        if (c == '\\' && i + 1 < value.size() && (value.at(i + 1) == '"' || value.at(i + 1) == '\\')) {
            out += value.at(++i);
            continue;
        }
        out += c;
    }
    return out;
}
} // namespace

QHash<QString, SettingsSection> parseSettings(const QString &text, QStringList *badLines) {
    // A header may have a comment after it ("[reports]   ; the standby").
    static const QRegularExpression header(QStringLiteral(R"(^\[([^\]]*)\]\s*(?:[#;].*)?$)"));
    QHash<QString, SettingsSection> sections;
    QString current;
    int number = 0;
    for (const QString &raw : text.split('\n')) {
        ++number;
        const QString line = QString(raw).remove('\r').trimmed();
        if (line.isEmpty() || line.startsWith('#') || line.startsWith(';'))
            continue;
        if (line.startsWith('[')) {
            const QRegularExpressionMatch m = header.match(line);
            if (m.hasMatch()) {
                current = m.captured(1).trimmed();
            } else {
                // Not a header: the keys after it belong to no section, rather than to the one
                // before it.
                current = QStringLiteral("\x01");
                if (badLines)
                    *badLines << QString::number(number);
            }
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        sections[current][key] = value.startsWith('"') ? unquote(value) : value;
    }
    return sections;
}

QStringList settingsFileErrors(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    parseSettings(QString::fromUtf8(file.readAll()), &lines);
    QStringList errors;
    for (const QString &n : lines)
        errors << QStringLiteral(
                      "Файл настроек %1, строка %2: строка начинается с \"[\", но это не заголовок "
                      "раздела (\"[раздел]\", после него можно только комментарий).")
                      .arg(path, n);
    return errors;
}

SettingsSection readSettingsSection(const QString &path, const QString &section) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parseSettings(QString::fromUtf8(file.readAll())).value(section);
}

QString passwordExposureWarning(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    bool holdsPassword = false;
    for (const SettingsSection &s : parseSettings(QString::fromUtf8(file.readAll())))
        holdsPassword = holdsPassword || s.contains(QStringLiteral("password"));
    if (!holdsPassword)
        return {};
    // The workstation's file is shared by its users (a group of theirs may read it); a file of
    // the user's own is that user's alone, as libpq asks of its password file.
    const QFileDevice::Permissions p = QFileInfo(path).permissions();
    const bool own = QFileInfo(path).ownerId() == ::getuid();
    const bool exposed = p.testFlag(QFileDevice::ReadOther) || (own && p.testFlag(QFileDevice::ReadGroup));
    if (!exposed)
        return {};
    return QStringLiteral("Внимание: файл настроек %1 хранит пароль и доступен для чтения другим "
                          "пользователям; оставьте доступ только владельцу (chmod 600) или группе "
                          "пользователей программы (chmod 640).")
        .arg(path);
}
