// SPDX-License-Identifier: MIT
#include "app/DisplayCheck.h"

#include <xcb/xcb.h>

namespace {

bool qtWillStartX11(const CommandLineOptions& options)
{
    QString platform = options.platform;
    if (platform.isEmpty())
        platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (platform.isEmpty()) // Qt's choice: X11, unless a Wayland session may win
        return qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    return platform.section(QLatin1Char(':'), 0, 0) == QLatin1String("xcb");
}

} // namespace

QString unreachableDisplay(const CommandLineOptions& options)
{
    if (!qtWillStartX11(options))
        return {};
    const QString display =
        options.display.isEmpty() ? qEnvironmentVariable("DISPLAY") : options.display;
    if (display.isEmpty())
        return QStringLiteral("no X display (DISPLAY is not set); start it from a desktop "
                              "session");
    xcb_connection_t* connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    const bool failed = xcb_connection_has_error(connection) != 0;
    xcb_disconnect(connection);
    if (failed)
        return QStringLiteral("cannot open X display \"%1\"; start it from a desktop session")
            .arg(display);
    return {};
}
