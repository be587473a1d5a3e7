// SPDX-License-Identifier: MIT
#pragma once

#include "pad/KeyGate.h"

#include <QAbstractNativeEventFilter>
#include <QObject>

// The pad's keys reach whichever window is active, and that may be one of ours: the
// Select key in the setup dialog's Parity list changes a line setting the user never
// chose. The keyboard asks it before every key: while a window of this program is the
// active one, the pad still moves the picture but its keys go nowhere; and as our
// window becomes active it says so first, so that the keys held in the other program
// are let go.
class OwnWindowGate : public QObject, public KeyGate, private QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    explicit OwnWindowGate(QObject* parent = nullptr);
    ~OwnWindowGate() override;

    bool keysMayPass() override;

signals:
    // A window of ours became the active one: release what the pad holds.
    void ownWindowActivated();

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    void follow(Qt::ApplicationState state);
    void setOurs(bool ours);
    bool focusStillOurs() const;

    bool x11_ = false;
    bool ours_ = false;
};
