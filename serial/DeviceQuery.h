// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <optional>
#include <sys/types.h>

// What the engine can tell about a port's device file without opening it, for the
// words that explain a failure to open it. Each takes the port's name as the user gave
// it, and answers nothing when the system cannot tell.

struct PortHolder
{
    pid_t pid = 0;
    QString program; // empty when its name could not be read
};

// A process other than this one that has the device open; only our own user's
// processes can be seen, unless we run as root.
std::optional<PortHolder> findPortHolder(const QString& portName);
// The group that owns the device file.
std::optional<QString> deviceGroupName(const QString& portName);
// The device file's type bits (S_IFMT of its mode), links followed.
std::optional<mode_t> deviceFileType(const QString& portName);
