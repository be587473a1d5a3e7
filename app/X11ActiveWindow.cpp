// SPDX-License-Identifier: MIT
#include "app/X11ActiveWindow.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

// Returns 0 when the request fails. only_if_exists is 0 here, so a name not yet known to the
// server is created.
std::uint32_t internAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const std::uint32_t atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
}

// The property's value as bytes, empty when it is absent.
QByteArray propertyValue(xcb_connection_t* connection, std::uint32_t window, std::uint32_t atom,
                         std::uint32_t type)
{
    // Reads at most 1024 32-bit units, without deleting anything. A property that is absent has
    // format 0. A property of another type comes back with no value. Both give an empty result.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, atom, type, 0, 1024), nullptr);
    QByteArray value;
    // The length is in bytes already, whatever the format.
    if (reply && reply->format != 0)
        value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    std::free(reply);
    return value;
}

std::uint32_t firstWord(const QByteArray& value)
{
    std::uint32_t word = 0;
    // A value shorter than one word reads as 0, which the callers take as no window or no pid.
    if (value.size() >= 4)
        std::memcpy(&word, value.constData(), sizeof word);
    return word;
}

} // namespace

std::unique_ptr<X11ActiveWindow> X11ActiveWindow::open(const QByteArray& display, QString& why)
{
    int screenNumber = 0;
    xcb_connection_t* connection =
        xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber);
    if (xcb_connection_has_error(connection)) {
        // On failure, xcb_connect still returns a connection object in an error state, and that
        // object must still be disconnected.
        xcb_disconnect(connection);
        why = QStringLiteral("cannot reach the X display to follow the active window");
        return nullptr;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps to the display's own screen, so that the root watched is that screen's root.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    return std::unique_ptr<X11ActiveWindow>(new X11ActiveWindow(connection, screens.data->root));
}

X11ActiveWindow::X11ActiveWindow(xcb_connection_t* connection, std::uint32_t root)
    : connection_(connection), root_(root)
{
    activeAtom_ = internAtom(connection_, "_NET_ACTIVE_WINDOW");
    pidAtom_ = internAtom(connection_, "_NET_WM_PID");
    // Property changes on the root are how the window manager announces a new _NET_ACTIVE_WINDOW.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    // Flushed so that the mask reaches the server before the notifier starts waiting on the
    // socket.
    xcb_flush(connection_);
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_),
                                                  QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &X11ActiveWindow::readEvents);
}

X11ActiveWindow::~X11ActiveWindow()
{
    // The notifier goes first, so that it never watches a descriptor that xcb_disconnect has
    // closed.
    notifier_.reset();
    xcb_disconnect(connection_);
}

void X11ActiveWindow::reportCurrent()
{
    activeChanged();
    // Replies may have brought events with them, which the descriptor no longer shows.
    readEvents();
}

void X11ActiveWindow::readEvents()
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // The top bit marks an event sent by another client; masking it treats those events like
        // the server's own.
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            // Windows that were active earlier keep their property mask. Their events, and any
            // change on the active window other than WM_CLASS, are dropped here.
            if (change->window == root_ && change->atom == activeAtom_)
                activeChanged();
            else if (change->window == active_ && change->atom == XCB_ATOM_WM_CLASS)
                report(active_);
        }
        std::free(event);
    }
    // A server that went away would keep the descriptor readable for ever.
    if (xcb_connection_has_error(connection_))
        notifier_->setEnabled(false);
}

void X11ActiveWindow::activeChanged()
{
    const std::uint32_t window =
        firstWord(propertyValue(connection_, root_, activeAtom_, XCB_ATOM_WINDOW));
    // No window, or the desktop itself: the profile in force stays.
    if (window == 0 || window == root_ || window == active_)
        return;
    active_ = window;
    // A client may name its class only after it is shown.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Selecting on the client window lets a WM_CLASS set later arrive as a property change.
    xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
    report(window);
}

void X11ActiveWindow::report(std::uint32_t window)
{
    const QByteArray wmClass =
        propertyValue(connection_, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    // _NET_WM_PID is compared with this process's pid, so that listeners can tell the program's
    // own window apart.
    const std::uint32_t pid =
        firstWord(propertyValue(connection_, window, pidAtom_, XCB_ATOM_CARDINAL));
    QStringList names;
    // Two texts, each ended by a NUL: the instance, then the class.
    for (const QByteArray& part : wmClass.split('\0')) {
        // Only the first two non-empty parts are kept: "xterm\0XTerm\0" splits into "xterm",
        // "XTerm" and "", and gives two names, while a window with no WM_CLASS gives an empty
        // list.
        if (!part.isEmpty() && names.size() < 2)
            names << QString::fromLocal8Bit(part);
    }
    // The flag is true only for a nonzero pid that equals getpid().
    emit windowActivated(names, pid != 0 && pid == static_cast<std::uint32_t>(::getpid()));
}
