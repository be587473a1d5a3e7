// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// One port the port list offers. The operating-system layer fills it in, so it is part
// of the contract that layer sees.
struct SerialPort
{
    QString path;       // what the port opens
    QString kernelName; // the kernel's name for it when path is a stable name, else empty

    // What the port list shows: the kernel name beside a stable name, so that the
    // user recognises both the pad and the device it is today.
    QString label() const
    {
        return kernelName.isEmpty() ? path : QStringLiteral("%1 (%2)").arg(path, kernelName);
    }
    bool operator==(const SerialPort&) const = default;
};
