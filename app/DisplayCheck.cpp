// SPDX-License-Identifier: MIT
#include "app/DisplayCheck.h"

#include "base/UniqueFd.h"

#include <QDir>
#include <QLibraryInfo>
#include <QStringList>
#include <sys/socket.h>
#include <sys/un.h>
#include <xcb/xcb.h>

namespace {

// The platforms Qt will try, in its order: the one asked for, or with none asked for,
// Wayland first in a session that has a Wayland display, then X11.
QStringList platformsQtTries(const CommandLineOptions& options)
{
    QString asked = options.platform;
    if (asked.isEmpty())
        asked = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (asked.isEmpty()) {
        if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            return {QStringLiteral("xcb")};
        return {QStringLiteral("wayland"), QStringLiteral("xcb")};
    }
    QStringList names;
    for (const QString& entry : asked.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        names << entry.section(QLatin1Char(':'), 0, 0).trimmed();
    return names;
}

bool isWayland(const QString& platform)
{
    return platform == QLatin1String("wayland") || platform == QLatin1String("wayland-egl");
}

// Without its plugin (qt6-wayland), Qt passes over the Wayland platform.
bool waylandPluginInstalled()
{
    QStringList folders =
        qEnvironmentVariable("QT_PLUGIN_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath);
    for (const QString& folder : folders) {
        if (!QDir(folder + QStringLiteral("/platforms"))
                 .entryList({QStringLiteral("libqwayland*.so")}, QDir::Files)
                 .isEmpty())
            return true;
    }
    return false;
}

// The compositor's socket, found as libwayland-client finds it. Returns why it
// cannot be reached, or an empty string.
QString unreachableWayland()
{
    if (!qEnvironmentVariableIsEmpty("WAYLAND_SOCKET")) // a connection handed over
        return {};
    QString name = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (name.isEmpty())
        name = QStringLiteral("wayland-0");
    QString path = name;
    if (!name.startsWith(QLatin1Char('/'))) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return QStringLiteral("cannot reach Wayland display \"%1\" (XDG_RUNTIME_DIR is not "
                                  "set)")
                .arg(name);
        path = runtime + QLatin1Char('/') + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    bool reached = false;
    if (bytes.size() < qsizetype(sizeof address.sun_path)) {
        std::copy(bytes.begin(), bytes.end(), address.sun_path);
        const UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        reached =
            socket.valid() && ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address),
                                        sizeof address) == 0;
    }
    if (!reached)
        return QStringLiteral("cannot reach Wayland display \"%1\"").arg(name);
    return {};
}

QString unreachableX11(const CommandLineOptions& options)
{
    const QString display =
        options.display.isEmpty() ? qEnvironmentVariable("DISPLAY") : options.display;
    if (display.isEmpty())
        return QStringLiteral("no X display (DISPLAY is not set)");
    xcb_connection_t* connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    const bool failed = xcb_connection_has_error(connection) != 0;
    xcb_disconnect(connection);
    if (failed)
        return QStringLiteral("cannot open X display \"%1\"").arg(display);
    return {};
}

} // namespace

QString unreachableDisplay(const CommandLineOptions& options)
{
    // Qt aborts the process when none of the display platforms it tries starts; any
    // other platform (offscreen, a framebuffer) is left to Qt.
    QStringList reasons;
    for (const QString& platform : platformsQtTries(options)) {
        QString why;
        if (isWayland(platform))
            why = waylandPluginInstalled() ? unreachableWayland()
                                           : QStringLiteral("no Qt Wayland platform "
                                                            "(install qt6-wayland)");
        else if (platform == QLatin1String("xcb"))
            why = unreachableX11(options);
        else
            return {};
        if (why.isEmpty())
            return {};
        if (!reasons.contains(why))
            reasons << why;
    }
    if (reasons.isEmpty())
        return {};
    return reasons.join(QStringLiteral(", and ")) +
           QStringLiteral("; start it from a desktop session");
}
