// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Looks at an X server the way a user's desktop does: finds windows, reads their
// properties and pixels, and owns a focused window that records the keys it gets.
// Xlib stays inside the source file.
class X11Probe
{
public:
    struct Key
    {
        char letter; // '?' for a key that is no letter
        bool down;
        unsigned long keysym = 0; // of the key's first level
        unsigned state = 0;       // the modifiers in force as the program saw it
        unsigned keycode = 0;
    };
    struct SizeHints
    {
        int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    };

    explicit X11Probe(const std::string& display);
    ~X11Probe();
    X11Probe(const X11Probe&) = delete;
    X11Probe& operator=(const X11Probe&) = delete;

    bool ok() const { return display_ != nullptr; }

    // A mapped top-level window whose WM_NAME is title, or 0.
    unsigned long findWindow(const std::string& title);
    std::string wmName(unsigned long window);
    std::string netWmName(unsigned long window);
    SizeHints sizeHints(unsigned long window);
    // WM_CLASS as "instance.class".
    std::string wmClass(unsigned long window);
    // MWM hints: functions and decorations words, or {-1, -1} when absent.
    std::pair<long, long> motifHints(unsigned long window);
    void position(unsigned long window, int& x, int& y, int& width, int& height);
    // 0xRRGGBB of a screen pixel.
    std::uint32_t pixel(int x, int y);

    // Maps the recording window and gives it the keyboard focus.
    void focusRecorder();
    // Gives the keyboard focus to another client's window, as a window manager does.
    void focus(unsigned long window);
    // Whether the keyboard focus is still on the recording window.
    bool recorderHasFocus();
    // Key events the recorder has received since the last call.
    std::vector<Key> takeKeys();
    // The server's own repeats of a held key that takeKeys has passed over, of the key
    // with that first-level keysym or of any (0): each one typed a letter the program
    // never sent, so a key it let go of too late shows here.
    int autoRepeats(unsigned long keysym = 0) const;
    // Letters whose keys the server reports down.
    std::string lettersDown();

    // A pointer click at a screen position, as a user's mouse makes it.
    void click(int x, int y);
    // Asks the window to close, as a window manager's close box does.
    void requestClose(unsigned long window);
    // Breaks the connection of the client that made window, as xkill does.
    void killClient(unsigned long window);
    // Columns in the screen rectangle that hold dark (text) pixels: the ink's width.
    int inkWidth(int x, int y, int width, int height);

    // Lets go of every key the server reports down (after a program was killed).
    void releaseAllKeys();

    // Replaces the keysyms of keycode (for layout tests); keysym 0 clears it.
    void setKeysym(unsigned keycode, unsigned long keysym);
    unsigned long keysymOf(unsigned keycode);

private:
    void* display_ = nullptr;
    unsigned long recorder_ = 0;
    std::vector<unsigned long> autoRepeated_; // keysyms
};
