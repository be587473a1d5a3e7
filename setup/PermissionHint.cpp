// SPDX-License-Identifier: MIT
#include "setup/PermissionHint.h"

#include "serial/DeviceQuery.h"
#include "serial/PortName.h"
#include "setup/DeviceHints.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

QString permissionHint(const QString& path)
{
    // The group that owns the device, which is dialout on Debian but not everywhere.
    QString groupName = QStringLiteral("dialout");
    if (const std::optional<QString> owner = deviceGroupName(path))
        groupName = *owner;
    return QStringLiteral("%1: permission denied; join the group that owns the device "
                          "(sudo usermod -aG %2 $USER) and log in again")
        .arg(portNameForDisplay(path), groupName);
}

const QString kChoosePort =
    QStringLiteral("give the pad's serial port instead (a /dev/ttyUSB*, /dev/ttyACM* or "
                   "/dev/serial/by-id/ name)");

// A path that opened but is no terminal: what it is instead.
QString notATerminalHint(const QString& path)
{
    const QString shown = portNameForDisplay(path);
    QString what = QStringLiteral("is not a serial device");
    if (const std::optional<mode_t> found = deviceFileType(path)) {
        const mode_t type = *found;
        if (S_ISFIFO(type))
            what = QStringLiteral("is a named pipe (FIFO), not a serial device");
        else if (S_ISREG(type))
            what = QStringLiteral("is a plain file, not a serial device");
        else if (S_ISCHR(type))
            what = QStringLiteral("is a device but no terminal, so not a serial port");
        else if (S_ISSOCK(type))
            what = QStringLiteral("is a socket, not a serial device");
    }
    return QStringLiteral("%1 %2; %3").arg(shown, what, kChoosePort);
}

} // namespace

QString openFailureHint(const QString& path, int error)
{
    switch (error) {
    case EACCES:
        return permissionHint(path);
    case EBUSY:  // TIOCEXCL: another opener holds it exclusively
    case EAGAIN: // also EWOULDBLOCK: the advisory lock is taken
        return heldDeviceHint(path);
    case ENOENT:
    case ENODEV:
    case ENXIO: // a legacy port without hardware behind it
        return missingDeviceHint(path);
    case ENOTTY: // it opened, but takes no terminal requests
        return notATerminalHint(path);
    case EISDIR:
        return QStringLiteral("%1 is a folder, not a serial device; %2")
            .arg(portNameForDisplay(path), kChoosePort);
    case ELOOP:
        return QStringLiteral("%1: the symbolic links lead round in a loop and never reach a "
                              "device; check where they point (ls -l), or %2")
            .arg(portNameForDisplay(path), kChoosePort);
    case ENAMETOOLONG:
        return QStringLiteral("the port name is too long for the system (%1 bytes, or a part of "
                              "it longer than 255); check the name")
            .arg(portNameToBytes(path).size());
    case ENOTDIR:
        return QStringLiteral("%1: a part of the path before the device's name is not a folder; "
                              "check the name")
            .arg(portNameForDisplay(path));
    default:
        // Nothing more specific to say, but the box still names the device and the error.
        return QStringLiteral("%1: cannot open: %2")
            .arg(portNameForDisplay(path), QString::fromLocal8Bit(std::strerror(error)));
    }
}
