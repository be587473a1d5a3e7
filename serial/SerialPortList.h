// SPDX-License-Identifier: MIT
#pragma once

#include "serial/SerialPort.h"

#include <QList>
#include <QString>

// udev's stable names for USB serial devices: maker, product and serial number, the
// same whichever ttyUSB or ttyACM number the device gets this time.
inline const QString kSerialByIdFolder = QStringLiteral("/dev/serial/by-id");

// The serial ports there are, as findSerialPorts lists them. Throws
// EComPort("Registry error") when sysClassTty cannot be read.
QList<SerialPort> listSerialPorts(const QString& sysClassTty = QStringLiteral("/sys/class/tty"),
                                  const QString& byIdFolder = kSerialByIdFolder);
