// SPDX-License-Identifier: MIT
#include "X11PointerProbe.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

Display* dpy(void* d)
{
    return static_cast<Display*>(d);
}

// Index b holds the state mask of button b + 1.
constexpr unsigned kButtonMasks[] = {Button1Mask, Button2Mask, Button3Mask, Button4Mask,
                                     Button5Mask};

} // namespace

X11PointerProbe::X11PointerProbe(const std::string& display)
    : display_(XOpenDisplay(display.c_str()))
{
}

X11PointerProbe::~X11PointerProbe()
{
    if (display_)
        XCloseDisplay(dpy(display_));
}

void X11PointerProbe::moveTo(int x, int y)
{
    Display* d = dpy(display_);
    // Screen -1 lets XTest use the pointer's current screen; the sync makes the move take effect
    // before position() is asked.
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XSync(d, False);
}

void X11PointerProbe::position(int& x, int& y)
{
    Display* d = dpy(display_);
    Window root = 0, child = 0;
    int windowX = 0, windowY = 0;
    unsigned mask = 0;
    // Only the root coordinates are kept; the other outputs are discarded.
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &x, &y, &windowX, &windowY, &mask);
}

std::string X11PointerProbe::buttonsDown()
{
    Display* d = dpy(display_);
    Window root = 0, child = 0;
    int x = 0, y = 0, windowX = 0, windowY = 0;
    unsigned mask = 0;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &x, &y, &windowX, &windowY, &mask);
    std::string down;
    // Buttons 1 to 5 in order: a mask holding Button1Mask and Button3Mask gives "1 3".
    for (int b = 0; b < 5; ++b) {
        if (mask & kButtonMasks[b]) {
            // Appended piece by piece: GCC 12 at -O3 warns, wrongly, on a temporary
            // string built from a literal and a number.
            if (!down.empty())
                down += ' ';
            down += std::to_string(b + 1);
        }
    }
    return down;
}

void X11PointerProbe::cover(int x, int y, int width, int height)
{
    Display* d = dpy(display_);
    // 1/1 and no threshold: the server moves the pointer by what it is told.
    XChangePointerControl(d, True, True, 1, 1, 0);
    // Only the first call creates the window, at that call's rectangle; later calls only reset the
    // pointer control.
    if (!recorder_) {
        XSetWindowAttributes attributes{};
        // Override-redirect keeps a window manager from moving or decorating it; InputOnly paints
        // nothing, so the pixels beneath still show.
        attributes.override_redirect = True;
        // The mask is selected by this connection, so the window's button events queue here for
        // takeButtons.
        attributes.event_mask = ButtonPressMask | ButtonReleaseMask;
        recorder_ = XCreateWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), 0, CopyFromParent, InputOnly,
                                  CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
        XMapRaised(d, recorder_);
    }
    // Waits until the server has mapped the window, so pointer events sent next land on it.
    XSync(d, False);
}

std::string X11PointerProbe::takeButtons()
{
    Display* d = dpy(display_);
    std::string events;
    // The sync pulls every event the server has produced so far into the local queue, so XPending
    // counts them and the loop never blocks.
    XSync(d, False);
    while (XPending(d)) {
        XEvent event;
        XNextEvent(d, &event);
        if (event.type != ButtonPress && event.type != ButtonRelease)
            continue;
        if (!events.empty())
            events += ' ';
        events += event.type == ButtonPress ? '+' : '-';
        // The X button number follows the sign: a press of button 4 adds "+4".
        events += std::to_string(event.xbutton.button);
    }
    return events;
}

void X11PointerProbe::releaseAllButtons()
{
    Display* d = dpy(display_);
    // Each button in the string is a single digit from 1 to 5, so c - '0' is its number.
    const std::string down = buttonsDown();
    for (const char c : down) {
        if (c != ' ')
            XTestFakeButtonEvent(d, static_cast<unsigned>(c - '0'), False, CurrentTime);
    }
    XSync(d, False);
}
