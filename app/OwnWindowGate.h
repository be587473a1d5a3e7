// SPDX-License-Identifier: MIT
#pragma once

#include "pad/KeySink.h"

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <cstdint>
#include <vector>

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
    void sendKeysym(std::uint32_t keysym, bool down) override;
    void flush() override;

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    void follow(Qt::ApplicationState state);
    void setOurs(bool ours);
    bool focusStillOurs() const;
    // Whether a key may go to the sink now; asks the server while our window seems
    // active, since the focus may have left a moment ago.
    bool open();

    KeySink* sink_;
    bool x11_ = false;
    bool ours_ = false;
    std::uint32_t down_ = 0;                 // bit (letter - 'A'): sent down through the sink
    std::vector<std::uint32_t> keysymsDown_; // a user's map's keys sent down, in order
};
