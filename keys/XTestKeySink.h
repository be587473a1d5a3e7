// SPDX-License-Identifier: MIT
#pragma once

#include "pad/KeySink.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class KeyGuardian;
class QSocketNotifier;
struct _XDisplay;
struct xcb_connection_t;

// Injects key events into the X server through the XTest extension, on a
// connection of its own: the toolkit may not be on X at all (Wayland), and its
// connection is never shared across layers. It follows keyboard layout changes as
// the server announces them, on the event loop of the thread that opened it. The X
// headers stay inside the source file: their macros clash with Qt.
class XTestKeySink final : public KeySink
{
public:
    // Returns nullptr and fills error when there is no usable X display. The guardian
    // (not owned, may be null) learns every keycode held down, for an end of the
    // program that leaves no chance to release them.
    static std::unique_ptr<XTestKeySink> open(const char* displayName, std::string& error,
                                              KeyGuardian* guardian = nullptr);
    ~XTestKeySink() override;

    XTestKeySink(const XTestKeySink&) = delete;
    XTestKeySink& operator=(const XTestKeySink&) = delete;

    // Queues the key event; flush sends it.
    void sendKey(std::uint32_t keysym, bool down) override;
    void flush() override;

    // Reads what the server has sent (a changed layout) without blocking; the event
    // loop calls it when the connection turns readable.
    void handlePendingEvents();

    // The keycode a key goes down on under the current layout; 0 for a keysym outside
    // pad/KeyNames, which is never sent.
    unsigned keycodeFor(std::uint32_t keysym);
    // The connection the keys go out on, for the pointer's events to share.
    xcb_connection_t* connection() const { return connection_; }

private:
    struct Key
    {
        std::uint32_t keysym;
        unsigned char keycode;   // 0: not looked up under the current layout yet
        unsigned char pressedAt; // the keycode it is held down on; 0: not held
    };

    XTestKeySink(_XDisplay* display, KeyGuardian* guardian);
    void handleQueuedEvent();
    Key* entryFor(std::uint32_t keysym);
    unsigned lookUp(Key& key);
    // Queues one key event for the next flush, with the guardian told in time.
    void inject(unsigned keycode, bool down);

    _XDisplay* display_;
    xcb_connection_t* connection_; // the same connection's XCB side, which sends the keys
    // The keys sent so far, a few at most: a short row beats hashing.
    std::vector<Key> keys_;
    std::unique_ptr<QSocketNotifier> layoutWatch_;
    KeyGuardian* guardian_;
    // Keys released in the queue: the guardian forgets them only once they are sent.
    std::array<unsigned char, 16> queuedUps_{};
    std::size_t queuedUpCount_ = 0;
};
