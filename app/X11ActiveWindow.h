// SPDX-License-Identifier: MIT
#pragma once

#include "app/ActiveWindowSource.h"

#include <QSocketNotifier>
#include <cstdint>
#include <memory>

struct xcb_connection_t;

// The active window on X11, as a window manager that follows EWMH sets it on the
// root's _NET_ACTIVE_WINDOW (the client window, not its frame), on a connection of its
// own watched by the event loop. A window's WM_CLASS set after it became active counts
// too.
class X11ActiveWindow : public ActiveWindowSource
{
    Q_OBJECT

public:
    // Returns nullptr and fills why when the display cannot be reached.
    static std::unique_ptr<X11ActiveWindow> open(const QByteArray& display, QString& why);
    ~X11ActiveWindow() override;
    void reportCurrent() override;

private:
    X11ActiveWindow(xcb_connection_t* connection, std::uint32_t root);
    void readEvents();
    void activeChanged();
    void report(std::uint32_t window);

    xcb_connection_t* connection_;
    std::uint32_t root_;
    std::uint32_t active_ = 0;
    std::uint32_t activeAtom_ = 0;
    std::uint32_t pidAtom_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
};
