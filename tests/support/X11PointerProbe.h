// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// Looks at an X server's pointer as a user's desktop does: where it is, which buttons
// the server holds down, and the button events a window under it receives, the wheel's
// (4 up, 5 down) among them. Xlib stays inside the source file.
class X11PointerProbe
{
public:
    explicit X11PointerProbe(const std::string& display);
    ~X11PointerProbe();
    X11PointerProbe(const X11PointerProbe&) = delete;
    X11PointerProbe& operator=(const X11PointerProbe&) = delete;

    bool ok() const { return display_ != nullptr; }

    // Puts the pointer at a screen position.
    void moveTo(int x, int y);
    // Where the pointer is on the screen.
    void position(int& x, int& y);
    // The buttons the server reports down, as "1 3"; "" for none.
    std::string buttonsDown();
    // Lays a window that records button events over the screen rectangle, above the
    // windows there; the server's pointer acceleration is switched off, so that what
    // the program sends is what the pointer does.
    void cover(int x, int y, int width, int height);
    // Button events the window has received since the last call: "+1 -1 +4 -4".
    std::string takeButtons();
    // Lets go of every button the server reports down (after a program was killed).
    void releaseAllButtons();

private:
    void* display_ = nullptr;
    unsigned long recorder_ = 0;
};
