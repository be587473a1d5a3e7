// SPDX-License-Identifier: MIT
#pragma once

#include "serial/SerialPort.h"

#include <QList>
#include <QString>

// Serial ports the kernel knows, sorted without regard to case: entries of
// sysClassTty that lead to a device, less the legacy 8250 slots that have no UART
// behind them. A device with a link in byIdFolder appears once, by that link (the
// first by name when it has several); the others by their path under /dev. Returns 0,
// or -errno when sysClassTty cannot be read (found is then left as it was); a missing
// byIdFolder only means no USB serial device is plugged in.
int findSerialPorts(QList<SerialPort>& found, const QString& sysClassTty,
                    const QString& byIdFolder);
