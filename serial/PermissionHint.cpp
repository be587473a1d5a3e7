// SPDX-License-Identifier: MIT
#include "serial/PermissionHint.h"

#include "serial/DeviceHints.h"
#include "serial/PortName.h"

#include <cerrno>
#include <grp.h>
#include <sys/stat.h>

namespace {

QString permissionHint(const QString& path)
{
    // The group that owns the device, which is dialout on Debian but not everywhere.
    QString groupName = QStringLiteral("dialout");
    struct stat info
    {
    };
    if (::stat(portNameToBytes(path).constData(), &info) == 0) {
        if (const struct group* owner = ::getgrgid(info.st_gid))
            groupName = QString::fromLocal8Bit(owner->gr_name);
    }
    return QStringLiteral("%1: permission denied; join the group that owns the device "
                          "(sudo usermod -aG %2 $USER) and log in again")
        .arg(portNameForDisplay(path), groupName);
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
    default:
        return {};
    }
}
