// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// What the user can do about a device that is in use: which program holds it, when
// that can be seen (only our own user's processes can be, unless we run as root).
QString heldDeviceHint(const QString& path);

// What the user can do about a device that does not exist: check the name, and which
// serial devices there are under devRoot instead.
QString missingDeviceHint(const QString& path, const QString& devRoot = QStringLiteral("/dev"));
