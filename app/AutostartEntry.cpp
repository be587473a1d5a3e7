// SPDX-License-Identifier: MIT
#include "app/AutostartEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

namespace {

// Both folders use the same file name, so the user's entry stands in for the system's one by that
// name.
const QString kEntryName = QStringLiteral("org.orrendal.Kestrafin.desktop");

// True when any UTF-16 code unit is a surrogate, paired or not; autostartExec refuses such a port
// name.
bool carriesRawBytes(const QString& text)
{
    for (const QChar c : text) {
        if (c.isSurrogate())
            return true;
    }
    return false;
}

// An argument as the Exec key's quoting rules want it, before the string escapes.
QString quotedArgument(const QString& argument)
{
    // Any of these characters, a control character, or an empty argument puts the whole argument
    // in double quotes. Example: a\b becomes "a\\b" here, and escapedValue then doubles both
    // backslashes again.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool quote = argument.isEmpty();
    for (const QChar c : argument)
        quote = quote || reserved.contains(c) || c.unicode() < 0x20;
    QString out;
    for (const QChar c : argument) {
        if (quote && (c == u'"' || c == u'`' || c == u'$' || c == u'\\'))
            out += u'\\';
        out += c;
        // Field codes begin with a percent sign; a literal one is doubled.
        if (c == u'%')
            out += u'%';
    }
    return quote ? u'"' + out + u'"' : out;
}

// The escapes every string value of a desktop entry goes through.
QString escapedValue(const QString& value)
{
    QString out;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The keys of the [Desktop Entry] group that say whether it starts anything.
bool entryStarts(const QString& path)
{
    // An entry that cannot be opened counts as starting nothing; one whose main group has neither
    // switch-off key counts as starting.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool inMainGroup = false;
    while (!file.atEnd()) {
        QString line = QString::fromUtf8(file.readLine()).trimmed();
        // remove changes line itself, so spaces are gone before both comparisons and "Hidden =
        // true" matches too; keys in any other group are ignored.
        if (line.startsWith(u'['))
            inMainGroup = line == QStringLiteral("[Desktop Entry]");
        else if (inMainGroup && (line.remove(u' ') == QStringLiteral("Hidden=true") ||
                                 line == QStringLiteral("X-GNOME-Autostart-enabled=false")))
            return false;
    }
    return true;
}

bool writeEntry(const QString& path, const QString& exec, bool hidden, QString& error)
{
    // mkpath also succeeds when the folder already exists, so this fails only when the folder
    // cannot be made.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        error = QStringLiteral("Could not make the folder %1").arg(QFileInfo(path).absolutePath());
        return false;
    }
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=Kestrafin\n"
                                  "Exec=%1\nTryExec=kestrafin\n")
                       .arg(exec);
    // One key decides: Hidden=true makes entryStarts report off, and
    // X-GNOME-Autostart-enabled=true keeps it on.
    text += hidden ? QStringLiteral("Hidden=true\n")
                   : QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    // QSaveFile replaces the entry only on commit, so a failed open, write or commit leaves any
    // old entry as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        error = QStringLiteral("Could not write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace

AutostartPlaces AutostartPlaces::standard()
{
    // The user's folder follows XDG_CONFIG_HOME through QStandardPaths; the system's folder is
    // fixed.
    return {QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                QStringLiteral("/autostart"),
            QStringLiteral("/etc/xdg/autostart")};
}

QString AutostartPlaces::userFile() const
{
    return userFolder + u'/' + kEntryName;
}

QString AutostartPlaces::systemFile() const
{
    return systemFolder + u'/' + kEntryName;
}

std::optional<QString> autostartExec(const AutostartOptions& options, QString& error)
{
    if (carriesRawBytes(options.port)) {
        error = QStringLiteral("The port's name is not UTF-8, so a login entry cannot name it: "
                               "save a profile with this port and start at login with it");
        return std::nullopt;
    }
    // Every entry starts hidden and connected. Example: follow on, profile "Race" and no port give
    // kestrafin --hidden --connect --auto --profile Race.
    QStringList arguments{QStringLiteral("kestrafin"), QStringLiteral("--hidden"),
                          QStringLiteral("--connect")};
    if (options.follow)
        arguments << QStringLiteral("--auto");
    if (!options.profile.isEmpty())
        arguments << QStringLiteral("--profile") << options.profile;
    if (!options.port.isEmpty())
        arguments << QStringLiteral("--port") << options.port;
    QStringList quoted;
    for (const QString& argument : arguments)
        quoted << quotedArgument(argument);
    return escapedValue(quoted.join(u' '));
}

bool autostartEnabled(const AutostartPlaces& places)
{
    // The user's entry wins even when it switches the program off, so a Hidden user entry hides a
    // system one.
    if (QFileInfo::exists(places.userFile()))
        return entryStarts(places.userFile());
    return QFileInfo::exists(places.systemFile()) && entryStarts(places.systemFile());
}

bool setAutostart(const AutostartPlaces& places, bool on, const AutostartOptions& options,
                  QString& error)
{
    // Off with a system entry present writes a Hidden user entry; its Exec comes from empty
    // options, whose empty port has no surrogate, so autostartExec always gives a value there.
    if (on) {
        const std::optional<QString> exec = autostartExec(options, error);
        // The entry is written only when the Exec value could be built; otherwise error holds
        // autostartExec's reason.
        return exec && writeEntry(places.userFile(), *exec, false, error);
    }
    // The entry that only switches the system's off needs none of this run's options.
    if (QFileInfo::exists(places.systemFile()))
        return writeEntry(places.userFile(), *autostartExec({}, error), true, error);
    // With no system entry, removing the user's entry is enough, and a missing one counts as
    // success.
    QFile file(places.userFile());
    if (file.exists() && !file.remove()) {
        error =
            QStringLiteral("Could not remove %1: %2").arg(places.userFile(), file.errorString());
        return false;
    }
    return true;
}
