// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// The device path a port name stands for: a path as it is, COMn for the n-th legacy
// port /dev/ttyS(n-1), anything else a name under /dev, or else, when only there is
// such a name, a stable name in byIdFolder (/dev/serial/by-id).
QString devicePath(const QString& portName,
                   const QString& byIdFolder = QStringLiteral("/dev/serial/by-id"));

// A file name is bytes, not text: a byte that is not part of valid UTF-8 is carried
// in the name as a lone surrogate U+DC80..U+DCFF, so that it comes back unchanged.
// (Qt's own decoding would turn it into U+FFFD and the device could never be opened.)
QString portNameFromBytes(const QByteArray& bytes);
QByteArray portNameToBytes(const QString& name);
// The name for a message: carried bytes are written as \xNN.
QString portNameForDisplay(const QString& name);
