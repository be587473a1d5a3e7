// SPDX-License-Identifier: MIT
#include "serial/SerialPortList.h"

#include "serial/EComPort.h"
#include "serial/linux/SysfsPorts.h"

QList<SerialPort> listSerialPorts(const QString& sysClassTty, const QString& byIdFolder)
{
    QList<SerialPort> ports;
    // A nonzero result from findSerialPorts becomes an EComPort carrying its negation as the error
    // code, and no list is returned.
    if (const int error = findSerialPorts(ports, sysClassTty, byIdFolder))
        throw EComPort("Registry error", -error);
    return ports;
}
