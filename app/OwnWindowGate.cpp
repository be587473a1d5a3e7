// SPDX-License-Identifier: MIT
#include "app/OwnWindowGate.h"

#include <QGuiApplication>
#include <QWindow>
#include <cstdlib>
#include <xcb/xcb.h>

OwnWindowGate::OwnWindowGate(QObject* parent) : QObject(parent)
{
    // On X11 the server's focus events decide: Qt's own state follows them late, and
    // would close the way again after they opened it.
    x11_ = qGuiApp->nativeInterface<QNativeInterface::QX11Application>() != nullptr;
    if (x11_) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        return;
    }
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &OwnWindowGate::follow);
    follow(QGuiApplication::applicationState());
}

OwnWindowGate::~OwnWindowGate()
{
    if (x11_)
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool OwnWindowGate::keysMayPass()
{
    // Asked only while our window seems active, which costs nothing while the user
    // plays elsewhere: the focus may have left a moment ago.
    if (ours_)
        ours_ = focusStillOurs();
    return !ours_;
}

void OwnWindowGate::follow(Qt::ApplicationState state)
{
    setOurs(state == Qt::ApplicationActive);
}

// On X11 Qt lets a while pass after the focus leaves before it calls the program
// inactive, in case it comes back to another of its windows, and it hands on the
// activation itself later than the event: the pad's keys would be lost meanwhile. The
// server's own focus events say at once, and in order, where the focus went.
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
    // A grab is one of our own pop-ups (a list opening) taking the keys for itself.
    if (type == XCB_FOCUS_OUT && focus->mode == XCB_NOTIFY_MODE_GRAB)
        return false;
    // The event may have waited in the queue while the focus moved on: a click on our
    // window followed at once by one on the game leaves both to be read after the pad's
    // next sample, and the stale one would let go of the keys just sent to the game.
    // The server says where the focus is now; the later event is then no change.
    setOurs(focusStillOurs());
    return false;
}

void OwnWindowGate::setOurs(bool ours)
{
    if (ours == ours_)
        return;
    // Keys held in the other program would repeat there while the user is here.
    if (ours)
        emit ownWindowActivated();
    ours_ = ours;
}

bool OwnWindowGate::focusStillOurs() const
{
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return true; // the platform's state is told to us as it changes
    xcb_connection_t* connection = x11->connection();
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    if (!reply)
        return true;
    const xcb_window_t focus = reply->focus;
    std::free(reply);
    for (const QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->handle() && window->winId() == focus)
            return true;
    }
    return false;
}
