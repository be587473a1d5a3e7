// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <sys/types.h>

struct DeviceHolder
{
    pid_t pid = 0;
    QString program; // empty when its name could not be read
};

// A process other than this one with path open, found through /proc/PID/fd; only our
// own user's processes can be seen, unless we run as root. Returns 1 with holder
// filled in, 0 when no process that can be seen holds it, or -errno when path does
// not resolve or /proc cannot be read.
int findDeviceHolder(const QByteArray& path, DeviceHolder& holder);
