// SPDX-License-Identifier: MIT
#pragma once

#include "pad/KeySink.h"

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <cstdint>

// The pad's keys reach whichever window is active, and that may be one of ours: the
// Select key in the setup dialog's Parity list changes a line setting the user never
// chose. Stands between the keyboard and the real sink: while a window of this program
// is the active one, the pad still moves the picture but its keys go nowhere, and the
// keys it had sent down are let go as our window becomes active.
class OwnWindowGate : public QObject, public KeySink, private QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    // sink is where keys go while another program is active; nullptr when there is none.
    explicit OwnWindowGate(KeySink* sink, QObject* parent = nullptr);
    ~OwnWindowGate() override;

    void sendKey(std::uint8_t virtualKey, bool down) override;

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    void follow(Qt::ApplicationState state);
    void setOurs(bool ours);
    bool focusStillOurs() const;

    KeySink* sink_;
    bool x11_ = false;
    bool ours_ = false;
    std::uint32_t down_ = 0; // bit (letter - 'A'): sent down through the sink
};
