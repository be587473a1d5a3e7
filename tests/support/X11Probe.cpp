// SPDX-License-Identifier: MIT
#include "X11Probe.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>
#include <cstring>

namespace {
Display* dpy(void* d)
{
    return static_cast<Display*>(d);
}
} // namespace

// Windows come and go while the probe looks at them; a vanished one is no failure.
int ignoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

X11Probe::X11Probe(const std::string& display)
{
    // The handler is process-wide and set before connecting; returning 0 keeps Xlib's default
    // handler, which exits the process, out of the way when a queried window has gone.
    XSetErrorHandler(ignoreXErrors);
    display_ = XOpenDisplay(display.c_str());
}

X11Probe::~X11Probe()
{
    if (display_)
        XCloseDisplay(dpy(display_));
}

unsigned long X11Probe::findWindow(const std::string& title)
{
    Display* d = dpy(display_);
    Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
    unsigned count = 0;
    unsigned long found = 0;
    if (!XQueryTree(d, root, &root, &parent, &children, &count))
        return 0;
    // Only direct children of the root are searched; XQueryTree lists them bottom to top, so the
    // lowest viewable match is returned.
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(d, children[i], &attributes) &&
            attributes.map_state == IsViewable && wmName(children[i]) == title)
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

std::string X11Probe::wmName(unsigned long window)
{
    char* name = nullptr;
    std::string result;
    // A window without WM_NAME yields an empty string.
    if (XFetchName(dpy(display_), window, &name) && name)
        result = name;
    if (name)
        XFree(name);
    return result;
}

std::string X11Probe::netWmName(unsigned long window)
{
    Display* d = dpy(display_);
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    std::string result;
    // At most 1024 32-bit units are asked for, so a name longer than 4096 bytes comes back cut;
    // for 8-bit data, items counts bytes.
    if (XGetWindowProperty(d, window, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(d, "UTF8_STRING", False), &type, &format, &items, &after,
                           &data) == Success &&
        data)
        result.assign(reinterpret_cast<char*>(data), items);
    if (data)
        XFree(data);
    return result;
}

std::string X11Probe::wmClass(unsigned long window)
{
    XClassHint hint{};
    std::string result;
    if (XGetClassHint(dpy(display_), window, &hint)) {
        // A missing part becomes empty: res_name "a" with no class gives "a.".
        result = std::string(hint.res_name ? hint.res_name : "") + "." +
                 (hint.res_class ? hint.res_class : "");
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    return result;
}

X11Probe::SizeHints X11Probe::sizeHints(unsigned long window)
{
    XSizeHints hints{};
    long supplied = 0;
    SizeHints result;
    // Each pair stays 0 unless the hints carry its flag.
    if (XGetWMNormalHints(dpy(display_), window, &hints, &supplied)) {
        if (hints.flags & PMinSize) {
            result.minWidth = hints.min_width;
            result.minHeight = hints.min_height;
        }
        if (hints.flags & PMaxSize) {
            result.maxWidth = hints.max_width;
            result.maxHeight = hints.max_height;
        }
    }
    return result;
}

std::pair<long, long> X11Probe::motifHints(unsigned long window)
{
    Display* d = dpy(display_);
    const Atom atom = XInternAtom(d, "_MOTIF_WM_HINTS", False);
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    std::pair<long, long> result{-1, -1};
    // Asks for the five words of the hints; at least three must come back to read the flags,
    // functions and decorations.
    if (XGetWindowProperty(d, window, atom, 0, 5, False, atom, &type, &format, &items, &after,
                           &data) == Success &&
        data && items >= 3) {
        // Xlib hands format-32 property data back as an array of long.
        const long* words = reinterpret_cast<const long*>(data);
        // Flag bit 1 marks the functions word present and bit 2 the decorations word: flags 2 with
        // decorations 0 gives {-1, 0}.
        result = {words[0] & 1 ? words[1] : -1, words[0] & 2 ? words[2] : -1};
    }
    if (data)
        XFree(data);
    return result;
}

void X11Probe::position(unsigned long window, int& x, int& y, int& width, int& height)
{
    Display* d = dpy(display_);
    Window child;
    XWindowAttributes attributes;
    XGetWindowAttributes(d, window, &attributes);
    // The window's origin translated into root coordinates gives its screen position; width and
    // height are its inside size, without border.
    XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    width = attributes.width;
    height = attributes.height;
}

std::uint32_t X11Probe::pixel(int x, int y)
{
    Display* d = dpy(display_);
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return 0xFFFFFFFF;
    const unsigned long value = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    // The low 24 bits are read as 0xRRGGBB, the layout of the 24-bit screens XvfbServer starts.
    return static_cast<std::uint32_t>(value & 0xFFFFFF);
}

void X11Probe::focusRecorder()
{
    Display* d = dpy(display_);
    // Created once; key and focus events are selected on this connection, so takeKeys reads them
    // from its own queue.
    if (!recorder_) {
        recorder_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 100, 100, 0, 0, 0);
        XSelectInput(d, recorder_, KeyPressMask | KeyReleaseMask | FocusChangeMask);
        XStoreName(d, recorder_, "key recorder");
        XMapWindow(d, recorder_);
        // The window must be viewable before the focus can be set on it.
        XSync(d, False);
    }
    XSetInputFocus(d, recorder_, RevertToParent, CurrentTime);
    XSync(d, False);
}

void X11Probe::focus(unsigned long window)
{
    Display* d = dpy(display_);
    XSetInputFocus(d, window, RevertToParent, CurrentTime);
    XSync(d, False);
}

bool X11Probe::recorderHasFocus()
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy(display_), &focus, &revert);
    // False when the recorder was never made.
    return recorder_ && focus == recorder_;
}

std::vector<X11Probe::Key> X11Probe::takeKeys()
{
    Display* d = dpy(display_);
    std::vector<Key> keys;
    // Pulls the events the server has sent so far into the queue, so the loop ends when they are
    // used up instead of blocking.
    XSync(d, False);
    while (XPending(d)) {
        XEvent event;
        XNextEvent(d, &event);
        // Refreshes Xlib's cached keymap, so a setKeysym made during a test shows in
        // XLookupKeysym.
        if (event.type == MappingNotify)
            XRefreshKeyboardMapping(&event.xmapping);
        if (event.type != KeyPress && event.type != KeyRelease)
            continue;
        // The server's auto-repeat of a held key is a release and a press with one
        // timestamp; it is the X server typing, not the program.
        if (event.type == KeyRelease && XEventsQueued(d, QueuedAfterReading)) {
            XEvent next;
            XPeekEvent(d, &next);
            if (next.type == KeyPress && next.xkey.keycode == event.xkey.keycode &&
                next.xkey.time == event.xkey.time) {
                // Both halves of the repeat are consumed and kept out of keys; the keysym is noted
                // once per pair.
                XNextEvent(d, &next);
                autoRepeated_.push_back(XLookupKeysym(&event.xkey, 0));
                continue;
            }
        }
        const KeySym sym = XLookupKeysym(&event.xkey, 0);
        const char letter =
            sym >= XK_a && sym <= XK_z ? static_cast<char>('a' + (sym - XK_a)) : '?';
        keys.push_back({letter, event.type == KeyPress, sym, event.xkey.state, event.xkey.keycode});
    }
    return keys;
}

int X11Probe::autoRepeats(unsigned long keysym) const
{
    if (keysym == 0)
        return static_cast<int>(autoRepeated_.size());
    return static_cast<int>(std::count(autoRepeated_.begin(), autoRepeated_.end(), keysym));
}

std::string X11Probe::lettersDown()
{
    Display* d = dpy(display_);
    // One bit per keycode, low bit first: keycode 38 is bit 6 of byte 4.
    char keymap[32];
    XQueryKeymap(d, keymap);
    std::string letters;
    // X keycodes start at 8, so the lower bits are never tested.
    for (int code = 8; code < 256; ++code) {
        if (!(keymap[code / 8] & (1 << (code % 8))))
            continue;
        const KeySym sym = XkbKeycodeToKeysym(d, static_cast<KeyCode>(code), 0, 0);
        // Letters come in keycode order, not in the order they were pressed.
        letters += sym >= XK_a && sym <= XK_z ? static_cast<char>('a' + (sym - XK_a)) : '?';
    }
    return letters;
}

void X11Probe::setKeysym(unsigned keycode, unsigned long keysym)
{
    Display* d = dpy(display_);
    int perCode = 0;
    // perCode is how many keysyms the server keeps per keycode; all of them get the new keysym, so
    // every level reads the same.
    KeySym* current = XGetKeyboardMapping(d, static_cast<KeyCode>(keycode), 1, &perCode);
    std::vector<KeySym> syms(static_cast<std::size_t>(perCode), keysym);
    XFree(current);
    XChangeKeyboardMapping(d, static_cast<int>(keycode), perCode, syms.data(), 1);
    XSync(d, False);
}

unsigned long X11Probe::keysymOf(unsigned keycode)
{
    Display* d = dpy(display_);
    int perCode = 0;
    KeySym* current = XGetKeyboardMapping(d, static_cast<KeyCode>(keycode), 1, &perCode);
    // The first level, or 0 when the keycode carries no keysyms.
    const unsigned long sym = perCode > 0 ? current[0] : 0;
    XFree(current);
    return sym;
}

void X11Probe::click(int x, int y)
{
    Display* d = dpy(display_);
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    // Press and release of button 1 through XTest, which the server handles as input from a
    // device.
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
}

void X11Probe::requestClose(unsigned long window)
{
    Display* d = dpy(display_);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // A WM_PROTOCOLS message carrying WM_DELETE_WINDOW; sent with no event mask it goes to the
    // window's owner, which decides whether to close.
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, window, False, NoEventMask, &event);
    XSync(d, False);
}

void X11Probe::killClient(unsigned long window)
{
    Display* d = dpy(display_);
    // The server closes the connection of whichever client owns the resource.
    XKillClient(d, window);
    XSync(d, False);
}

int X11Probe::inkWidth(int x, int y, int width, int height)
{
    Display* d = dpy(display_);
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image)
        return -1;
    int first = -1, last = -1;
    // Scans column by column and leaves a column at its first dark pixel, where dark means every
    // channel below 0x70; only the first and last inked columns count, so dark pixels in columns 3
    // and 10 give 8, the gap included.
    for (int col = 0; col < width; ++col) {
        for (int row = 0; row < height; ++row) {
            const unsigned long v = XGetPixel(image, col, row);
            const unsigned long r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
            if (r < 0x70 && g < 0x70 && b < 0x70) {
                if (first < 0)
                    first = col;
                last = col;
                break;
            }
        }
    }
    XDestroyImage(image);
    // 0 when no dark pixel is found; -1 earlier when the image cannot be read.
    return first < 0 ? 0 : last - first + 1;
}

void X11Probe::releaseAllKeys()
{
    Display* d = dpy(display_);
    char keymap[32];
    XQueryKeymap(d, keymap);
    for (int code = 8; code < 256; ++code) {
        // Sends a release for each keycode the server reports down, whichever client pressed it.
        if (keymap[code / 8] & (1 << (code % 8)))
            XTestFakeKeyEvent(d, static_cast<unsigned>(code), False, CurrentTime);
    }
    XSync(d, False);
}
