// SPDX-License-Identifier: MIT
#include "profile/Profile.h"

#include "pad/MapGrammar.h"
#include "profile/FlowControlChoice.h"
#include "profile/ProfileFile.h"
#include "profile/ProfileLine.h"
#include "profile/ProfileWords.h"
#include "profile/WindowMatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStringDecoder>
#include <array>
#include <cerrno>
#include <cstring>
#include <dirent.h>

// Warnings about profiles are logged under this category, so they can be filtered on their own.
Q_LOGGING_CATEGORY(lcProfile, "kestrafin.profile")

void warnUnknownField(const QString& path, const QString& field, const char* known)
{
    // The message goes through escapedControls, like every error this file returns, since the
    // field name comes from the file.
    qCWarning(
        lcProfile, "%s",
        qPrintable(escapedControls(QStringLiteral("%1: field \"%2\": unknown field, ignored (%3)")
                                       .arg(path, field, QLatin1String(known)))));
}

namespace {

// Every field error reads path: field "name": message, such as field "buttons.X" for a bad button.
QString fieldError(const QString& path, const QString& field, const QString& message)
{
    return QStringLiteral("%1: field \"%2\": %3").arg(path, field, message);
}

int lineOfOffset(const QByteArray& text, int offset)
{
    return static_cast<int>(text.left(offset).count('\n')) + 1;
}

} // namespace

// With XDG_CONFIG_HOME=/cfg the folder is /cfg/kestrafin/profiles; when it is unset, empty or
// relative, the folder falls back to ~/.config/kestrafin/profiles.
QString profilesFolder()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // XDG's base directory rules ignore a relative path.
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/kestrafin/profiles");
}

// A slash or a .json ending means a path, used as given; a bare name such as travel becomes
// travel.json in the profiles folder.
QString profilePath(const QString& nameOrPath)
{
    if (nameOrPath.contains(QLatin1Char('/')) || nameOrPath.endsWith(QLatin1String(".json")))
        return nameOrPath;
    return profilesFolder() + QLatin1Char('/') + nameOrPath + QStringLiteral(".json");
}

// A missing folder fills no problem and lists nothing; problem is filled only for another opendir
// failure, and only when a pointer is given. Names come back sorted, without the last .json.
QStringList savedProfileNames(QString* problem)
{
    const QString folder = profilesFolder();
    // Opened by hand for the reason: QDir says only that it found nothing.
    if (DIR* listing = ::opendir(QFile::encodeName(folder).constData()))
        ::closedir(listing);
    else if (errno != ENOENT && problem)
        *problem = escapedControls(QStringLiteral("Cannot read the profiles folder %1: %2")
                                       .arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
    QStringList names;
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QFileInfo& file : files)
        names << file.completeBaseName();
    return names;
}

namespace {

// Checks run from the whole file down to single fields: readable, not blank, UTF-8 without NUL,
// valid JSON, an object, then each key; the first failure fills error and returns nothing.
std::optional<Profile> readProfile(const QString& path, QString& error)
{
    const std::optional<QByteArray> read = readProfileFile(path, error);
    if (!read)
        return std::nullopt;
    const QByteArray& text = *read;
    // Whitespace alone is reported as an empty profile before the JSON parser sees it.
    if (text.trimmed().isEmpty()) {
        error =
            QStringLiteral("%1: the profile is empty; a JSON object { ... } expected").arg(path);
        return std::nullopt;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8(text);
    // A NUL makes the file binary even when it decodes as UTF-8.
    if (utf8.hasError() || decoded.contains(QChar(0))) {
        error = QStringLiteral("%1: holds binary data, not the JSON text of a profile").arg(path);
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // The parser's byte offset becomes a line number, giving path:LINE: message.
        error = QStringLiteral("%1:%2: %3")
                    .arg(path)
                    .arg(lineOfOffset(text, parseError.offset))
                    .arg(parseError.errorString());
        return std::nullopt;
    }
    if (!document.isObject()) {
        error = QStringLiteral("%1:1: a JSON object { ... } expected").arg(path);
        return std::nullopt;
    }
    const QJsonObject root = document.object();
    Profile profile;
    // The output comes first: it decides what the buttons the file leaves out send.
    if (root.contains(QLatin1String("output"))) {
        // A value that is not a string reads as empty and so fails the check, just as an unknown
        // word does.
        const QString output = root.value(QLatin1String("output")).toString();
        if (output != QLatin1String("keys") && output != QLatin1String("gamepad")) {
            error = fieldError(path, QStringLiteral("output"),
                               QStringLiteral("\"keys\" or \"gamepad\" expected"));
            return std::nullopt;
        }
        profile.output = output == QLatin1String("gamepad") ? PadOutput::gamepad : PadOutput::keys;
    }
    profile.mapping = ButtonMapping::defaults(profile.output);
    for (auto it = root.begin(); it != root.end(); ++it) {
        const QString& key = it.key();
        // The output was read before the loop, so it is skipped here.
        if (key == QLatin1String("output"))
            continue;
        if (key == QLatin1String("buttons")) {
            if (!it.value().isObject()) {
                error = fieldError(path, key,
                                   QStringLiteral("an object of BUTTON: \"OUTPUT\" expected"));
                return std::nullopt;
            }
            const QJsonObject buttons = it.value().toObject();
            for (auto b = buttons.begin(); b != buttons.end(); ++b) {
                const QString field = QStringLiteral("buttons.") + b.key();
                const std::optional<std::size_t> index = findButton(b.key().toStdString());
                // One unknown button name fails the whole load; it is not skipped.
                if (!index) {
                    error = fieldError(
                        path, field,
                        QStringLiteral("unknown button (A B Select Start Up Down Left Right)"));
                    return std::nullopt;
                }
                if (!b.value().isString()) {
                    error = fieldError(path, field,
                                       QStringLiteral("a text such as \"Return\" expected"));
                    return std::nullopt;
                }
                std::string why;
                // Fills both the output and the hold setting of that button from one word.
                if (!parseButtonWord(b.value().toString().toStdString(),
                                     profile.mapping.buttons[*index], profile.mapping.holds[*index],
                                     why)) {
                    error = fieldError(path, field, QString::fromStdString(why));
                    return std::nullopt;
                }
                // named records the buttons the file set, so resolveMapping lays only those over
                // another output's defaults.
                profile.named[*index] = true;
            }
        } else if (key == QLatin1String("port")) {
            // The value is converted before its type is checked: a number or null gives an empty
            // port, so it ends in the same error as "".
            profile.port = it.value().toString();
            if (!it.value().isString() || profile.port.isEmpty()) {
                error = fieldError(path, key,
                                   QStringLiteral("a port name such as \"/dev/ttyUSB0\" expected"));
                return std::nullopt;
            }
        } else if (key == QLatin1String("line")) {
            LineSettings line;
            if (!it.value().isObject()) {
                error = fieldError(path, key, QStringLiteral("an object expected"));
                return std::nullopt;
            }
            // readLine fills error itself, given the path.
            if (!readLine(it.value().toObject(), path, line, error))
                return std::nullopt;
            profile.line = line;
        } else if (key == QLatin1String("match") || key == QLatin1String("ignore")) {
            QString why;
            // match and ignore share one reader and differ only in the list they fill.
            if (!readGlobs(it.value(),
                           key == QLatin1String("match") ? profile.match : profile.ignore, why)) {
                error = fieldError(path, key, why);
                return std::nullopt;
            }
        } else if (isMappingWordsField(key)) {
            QString field;
            QString message;
            // The reader returns the field to blame, which may be a part inside the value, so the
            // error names that field rather than key.
            if (!readMappingWords(key, it.value(), profile.mapping, field, message)) {
                error = fieldError(path, field, message);
                return std::nullopt;
            }
        } else {
            // Unknown keys only warn, so a profile with an extra field still loads.
            warnUnknownField(path, key,
                             "output, buttons, layers, holdMs, pointer, port, line, match, ignore");
        }
    }
    // Layers are checked once every field is read, against the finished mapping.
    if (const std::string why = checkLayers(profile.mapping); !why.empty()) {
        error = fieldError(path, QStringLiteral("layers"), QString::fromStdString(why));
        return std::nullopt;
    }
    return profile;
}

} // namespace

std::optional<Profile> loadProfile(const QString& path, QString& error)
{
    std::optional<Profile> profile = readProfile(path, error);
    // Only errors are escaped; a loaded profile comes back as read.
    if (!profile)
        error = escapedControls(error);
    return profile;
}

// Every button is written, whether the file named it or not, so a saved profile keeps its map
// whatever the output's defaults are; output is always written, and port, match, ignore and line
// only when set.
QByteArray profileToJson(const Profile& profile)
{
    QJsonObject root;
    root.insert(QStringLiteral("output"), profile.output == PadOutput::gamepad
                                              ? QStringLiteral("gamepad")
                                              : QStringLiteral("keys"));
    QJsonObject buttons;
    for (std::size_t i = 0; i < kButtonMap.size(); ++i) {
        buttons.insert(QString::fromLatin1(kButtonMap[i].button),
                       QString::fromStdString(
                           formatButtonWord(profile.mapping.buttons[i], profile.mapping.holds[i])));
    }
    root.insert(QStringLiteral("buttons"), buttons);
    writeMappingWords(profile.mapping, root);
    if (!profile.port.isEmpty())
        root.insert(QStringLiteral("port"), profile.port);
    if (!profile.match.isEmpty())
        root.insert(QStringLiteral("match"), QJsonArray::fromStringList(profile.match));
    if (!profile.ignore.isEmpty())
        root.insert(QStringLiteral("ignore"), QJsonArray::fromStringList(profile.ignore));
    if (profile.line)
        root.insert(QStringLiteral("line"), lineToJson(*profile.line));
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool saveProfile(const QString& path, const Profile& profile, QString& error)
{
    const QString folder = QFileInfo(path).absolutePath();
    // Makes the folder and any missing parents first; mkpath also succeeds when the folder already
    // exists.
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("Cannot create the folder %1. Check that it can be written, or "
                               "save the profile elsewhere")
                    .arg(folder);
        return false;
    }
    // QSaveFile writes to a temporary file and replaces path only on commit, so any failure leaves
    // an existing profile as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(profileToJson(profile)) < 0 ||
        !file.commit()) {
        error = QStringLiteral("Cannot save the profile %1: %2. Nothing was changed; check that "
                               "the folder can be written")
                    .arg(path, file.errorString());
        return false;
    }
    return true;
}
