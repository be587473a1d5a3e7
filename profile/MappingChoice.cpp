// SPDX-License-Identifier: MIT
#include "profile/MappingChoice.h"

#include "pad/MapGrammar.h"
#include "profile/Profile.h"

std::optional<MappingChoice> resolveMapping(MappingChoice given, const QString& profile,
                                            const QStringList& maps, const QString& output,
                                            QString& error)
{
    PadOutput padOutput = PadOutput::keys;
    std::optional<Profile> loaded;
    // A profile sets the output and the line, but the port only when given has none; profilePath
    // turns a bare name into a file in the profiles folder.
    if (!profile.isEmpty()) {
        given.profilePath = profilePath(profile);
        loaded = loadProfile(given.profilePath, error);
        if (!loaded)
            return std::nullopt;
        padOutput = loaded->output;
        if (given.port.isEmpty())
            given.port = loaded->port;
        given.line = loaded->line;
    }
    // A given --output wins over the profile's, and it is rejected unless it is exactly keys or
    // gamepad.
    if (!output.isEmpty()) {
        if (output != QLatin1String("keys") && output != QLatin1String("gamepad")) {
            error = QStringLiteral("--output takes keys or gamepad, not '%1'").arg(output);
            return std::nullopt;
        }
        padOutput = output == QLatin1String("gamepad") ? PadOutput::gamepad : PadOutput::keys;
    }
    given.mapping = ButtonMapping::defaults(padOutput);
    // Only buttons the profile named replace the defaults, so a profile that leaves B out lets B
    // follow --output.
    if (loaded) {
        for (std::size_t i = 0; i < kButtonMap.size(); ++i) {
            if (loaded->named[i])
                given.mapping.buttons[i] = loaded->mapping.buttons[i];
        }
    }
    // Each --map is applied in order on top of that result; the first one that fails to parse ends
    // the call.
    for (const QString& map : maps) {
        std::string why;
        if (!parseMapText(map.toStdString(), given.mapping, why)) {
            error = QStringLiteral("--map: %1").arg(QString::fromStdString(why));
            return std::nullopt;
        }
    }
    return given;
}
