// SPDX-License-Identifier: MIT
#pragma once

#include "keys/SharedKeyRecord.h"
#include "pad/KeySink.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class KeyGuardian;
class QSocketNotifier;
class QTimer;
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
    // program that leaves no chance to release them. The record, when given, is shared
    // with the other copies of the program on this display: a key-up goes out only when
    // none of them holds the key.
    static std::unique_ptr<XTestKeySink> open(const char* displayName, std::string& error,
                                              KeyGuardian* guardian = nullptr,
                                              std::unique_ptr<SharedKeyRecord> record = nullptr);
    ~XTestKeySink() override;

    XTestKeySink(const XTestKeySink&) = delete;
    XTestKeySink& operator=(const XTestKeySink&) = delete;

    // Queues the key event; flush sends it.
    void sendKey(std::uint32_t keysym, bool down) override;
    void flush() override;

    // Reads what the server has sent (a changed layout) without blocking; the event
    // loop calls it when the connection turns readable.
    void handlePendingEvents();

    // The keycode the current layout has the keysym on, at its first or second level;
    // 0 for a keysym it lacks, which goes down on a spare keycode bound to it.
    unsigned keycodeFor(std::uint32_t keysym);
    // The connection the keys go out on, for the pointer's events to share.
    xcb_connection_t* connection() const { return connection_; }
    // Pointer buttons sent on that connection are told to the guardian and to the other
    // copies as keys are: before the press goes out; as the release would be queued
    // (false: another living copy still holds the button, and its release must not go
    // out); and once the release has been sent.
    void holdButton(unsigned button);
    bool mayReleaseButton(unsigned button);
    void buttonReleased(unsigned button);

private:
    struct Key
    {
        std::uint32_t keysym;
        unsigned char keycode;   // 0: not looked up under the current layout yet
        unsigned char pressedAt; // the keycode it is held down on; 0: not held
        bool shifted;            // the layout has it at the second level of keycode
        bool pressedShifted;     // held with the Shift it needs
        bool missing;            // looked up, and the layout lacks it
    };
    // A keycode that had no keysym, lent to a key the layout lacks while it is held.
    struct SpareBinding
    {
        unsigned char keycode;
        std::uint32_t keysym;
        bool held;
    };

    XTestKeySink(_XDisplay* display, KeyGuardian* guardian,
                 std::unique_ptr<SharedKeyRecord> record);
    void handleQueuedEvent();
    Key* entryFor(std::uint32_t keysym);
    unsigned lookUp(Key& key);
    void readLayout();
    unsigned bindSpare(std::uint32_t keysym);
    unsigned shareSpare(std::uint32_t keysym);
    void releaseSpare(unsigned keycode);
    void restoreSpare(unsigned keycode);
    void restoreIdleSpares();
    void pressShiftFor(Key& key);
    void releaseShiftFor();
    bool releasesPadShift(Key& key, unsigned keycode);
    bool padHoldsShift(unsigned keycode = 0) const;
    // Queues one key event for the next flush, with the guardian told in time.
    void inject(unsigned keycode, bool down);

    _XDisplay* display_;
    xcb_connection_t* connection_; // the same connection's XCB side, which sends the keys
    // The keys sent so far, a few at most: a short row beats hashing.
    std::vector<Key> keys_;
    // The server's keysyms by keycode, read again after a mapping change.
    std::vector<unsigned long> layout_;
    int minKeycode_ = 8, perKeycode_ = 0;
    bool layoutRead_ = false;
    std::vector<SpareBinding> spares_;
    std::unique_ptr<QTimer> spareRestore_;
    unsigned shiftKeycode_ = 0;
    unsigned shiftHeldAt_ = 0; // the Shift this sink holds for second-level keys; 0: none
    unsigned shiftedHeld_ = 0; // second-level keys held with it
    std::unique_ptr<QSocketNotifier> layoutWatch_;
    KeyGuardian* guardian_;
    std::unique_ptr<SharedKeyRecord> record_;
    // Keys released in the queue: the guardian forgets them only once they are sent.
    std::array<unsigned char, 16> queuedUps_{};
    std::size_t queuedUpCount_ = 0;
};
