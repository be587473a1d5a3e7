// SPDX-License-Identifier: MIT
#include "serial/DeviceQuery.h"

#include "serial/PortName.h"
#include "serial/linux/DeviceHolder.h"
#include "serial/linux/PathStatus.h"

std::optional<PortHolder> findPortHolder(const QString& portName)
{
    DeviceHolder holder;
    // A result of zero or below means no holder was found or the lookup failed, and both answer
    // nothing. The name goes through portNameToBytes so that carried bytes reach the system
    // unchanged.
    if (findDeviceHolder(portNameToBytes(portName), holder) <= 0)
        return std::nullopt;
    return PortHolder{holder.pid, holder.program};
}

std::optional<QString> deviceGroupName(const QString& portName)
{
    QByteArray owner;
    // Any nonzero result answers nothing instead of a guessed group.
    if (pathGroupName(portNameToBytes(portName), owner) != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(owner);
}

std::optional<mode_t> deviceFileType(const QString& portName)
{
    mode_t type = 0;
    if (pathType(portNameToBytes(portName), type) != 0)
        return std::nullopt;
    return type;
}
