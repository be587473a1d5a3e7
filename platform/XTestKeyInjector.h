#pragma once

#include "platform/Keyboard.h"

#include <array>
#include <memory>
#include <string>

struct _XDisplay;
struct xcb_connection_t;

// Injects key events into the X server through the XTest extension, on a
// connection of its own so that the toolkit's connection is never shared across
// layers. The X headers stay inside the source file: their macros clash with Qt.
class XTestKeyInjector final : public KeyInjector
{
public:
    // Returns nullptr and fills error when there is no usable X display.
    static std::unique_ptr<XTestKeyInjector> open(const char* displayName, std::string& error);
    ~XTestKeyInjector() override;

    XTestKeyInjector(const XTestKeyInjector&) = delete;
    XTestKeyInjector& operator=(const XTestKeyInjector&) = delete;

    void inject(char letter, bool down) override;

    // The connection's descriptor: it turns readable when the server sends something,
    // such as a changed keyboard layout. Then call handlePendingEvents.
    int connectionNumber() const;
    void handlePendingEvents();

    // The keycode used for a letter under the current layout (for tests).
    unsigned keycodeFor(char letter);

private:
    explicit XTestKeyInjector(_XDisplay* display);
    void handleQueuedEvent();

    _XDisplay* display_;
    xcb_connection_t* connection_; // the same connection's XCB side, which sends the keys
    std::array<unsigned char, 26> keycodes_{}; // 0: not looked up yet
};
