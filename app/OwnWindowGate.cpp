// SPDX-License-Identifier: MIT
#include "app/OwnWindowGate.h"

#include "pad/Keyboard.h"

#include <QGuiApplication>
#include <xcb/xcb.h>

OwnWindowGate::OwnWindowGate(Keyboard& keyboard, KeySink* sink, QObject* parent)
    : QObject(parent), keyboard_(keyboard), sink_(sink)
{
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &OwnWindowGate::follow);
    QCoreApplication::instance()->installNativeEventFilter(this);
    follow(QGuiApplication::applicationState());
}

OwnWindowGate::~OwnWindowGate()
{
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

void OwnWindowGate::follow(Qt::ApplicationState state)
{
    setOurs(state == Qt::ApplicationActive);
}

// On X11 Qt lets a while pass after the focus leaves before it calls the program
// inactive, in case it comes back to another of its windows; the pad's keys would be
// lost meanwhile. The server's own focus events say at once where the focus went.
bool OwnWindowGate::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const auto type = event->response_type & 0x7f;
    if (type != XCB_FOCUS_IN && type != XCB_FOCUS_OUT)
        return false;
    const auto* focus = reinterpret_cast<const xcb_focus_in_event_t*>(event);
    // Within our window, or only where the pointer is: the focus stays where it was.
    if (focus->detail == XCB_NOTIFY_DETAIL_INFERIOR || focus->detail == XCB_NOTIFY_DETAIL_POINTER)
        return false;
    if (type == XCB_FOCUS_IN) {
        setOurs(true);
    } else if (focus->mode != XCB_NOTIFY_MODE_GRAB) {
        // A grab is one of our own pop-ups (a list opening) taking the keys for itself.
        setOurs(false);
    }
    return false;
}

void OwnWindowGate::setOurs(bool ours)
{
    if (ours == ours_)
        return;
    ours_ = ours;
    // Changing the sink lets go of what the old one holds: our window's turn releases
    // the keys that were down in the other program; the other program's turn starts
    // from none held, and the next sample presses what the pad holds.
    keyboard_.setSink(ours ? nullptr : sink_);
}
