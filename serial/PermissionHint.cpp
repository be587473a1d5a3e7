// SPDX-License-Identifier: MIT
#include "serial/PermissionHint.h"

#include <QFile>
#include <cerrno>
#include <grp.h>
#include <sys/stat.h>

QString openFailureHint(const QString& path, int error)
{
    if (error != EACCES)
        return {};
    // The group that owns the device, which is dialout on Debian but not everywhere.
    QString groupName = QStringLiteral("dialout");
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) == 0) {
        if (const struct group* owner = ::getgrgid(info.st_gid))
            groupName = QString::fromLocal8Bit(owner->gr_name);
    }
    return QStringLiteral("%1: permission denied; join the group that owns the device "
                          "(sudo usermod -aG %2 $USER) and log in again")
        .arg(path, groupName);
}
