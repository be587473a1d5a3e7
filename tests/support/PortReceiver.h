// SPDX-License-Identifier: MIT
#pragma once

#include "serial/EComPort.h"
#include "serial/TComPort.h"

#include <QtTest>
#include <functional>
#include <string>

// Collects what the receive events would apply: the count and the bytes read.
struct Receiver
{
    QList<int> counts;
    std::string bytes;
    bool readAll = true;

    void attach(TComPort& port)
    {
        port.OnRxChar = [this, &port](QObject* sender, int count) {
            QCOMPARE(sender, static_cast<QObject*>(&port));
            counts << count;
            std::string s;
            port.ReadStr(s, readAll ? count : 1);
            bytes += s;
        };
    }
};

// The message of the EComPort that action raises, or an empty string.
QString errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EComPort& e) {
        return QString::fromStdString(e.what());
    }
    return {};
}
