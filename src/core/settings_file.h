#pragma once
// The program's settings files (/etc/piecework/piecework.conf, the user's own): "[section]" lines
// and "key = value" lines; "#" or ";" starts a comment line. A value is taken as written to the
// end of its line (blanks around it dropped), so that a password may hold ",", ";", "\", "#" or
// "="; one that needs blanks at its ends or a '"' of its own is written in double quotes, with \"
// for a quote and \\ for a backslash.
#include <QHash>
#include <QString>
#include <QStringList>

using SettingsSection = QHash<QString, QString>;

// Every section of the text, keys as written. A line that starts with "[" but is not a header
// (a comment may follow one) puts the keys after it into no section; its number goes to badLines.
QHash<QString, SettingsSection> parseSettings(const QString &text, QStringList *badLines = nullptr);

// What is wrong with a file's lines, with the file and the line in each message.
QStringList settingsFileErrors(const QString &path);

// One section of a file; empty when the file is missing or unreadable.
SettingsSection readSettingsSection(const QString &path, const QString &section);

// A warning when the file holds a password that other users of the machine can read (anyone, or
// the group of a file the user owns); empty otherwise.
QString passwordExposureWarning(const QString &path);
