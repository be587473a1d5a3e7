// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

// Serial ports the kernel knows, as device paths sorted without regard to case:
// entries of sysClassTty that lead to a device, less the legacy 8250 slots that have
// no UART behind them. Throws EComPort("Registry error") when the folder cannot be
// read.
QStringList listSerialPorts(const QString& sysClassTty = QStringLiteral("/sys/class/tty"));
