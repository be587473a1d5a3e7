// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

class Keyboard;
class KeySink;

// The pad's keys reach whichever window is active, and that may be one of ours: the
// Select key in the setup dialog's Parity list changes a line setting the user never
// chose. While a window of this program is the active one, the pad still moves the
// picture but its keys go nowhere, and the keys it held are let go.
class OwnWindowGate : public QObject, private QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    // sink is where keys go while another program is active; nullptr when there is none.
    OwnWindowGate(Keyboard& keyboard, KeySink* sink, QObject* parent = nullptr);
    ~OwnWindowGate() override;

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    void follow(Qt::ApplicationState state);
    void setOurs(bool ours);

    Keyboard& keyboard_;
    KeySink* sink_;
    bool ours_ = false;
};
