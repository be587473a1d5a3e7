// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

class KeyGate;
class KeySink;

using BYTE = std::uint8_t;
using DWORD = std::uint32_t;
using ULONG_PTR = std::uintptr_t;

inline constexpr DWORD KEYEVENTF_KEYUP = 0x0002;

// The pad's keyboard: places key events into the desktop's keyboard input through a
// sink, and keeps the one record of the keys it holds down there, by keysym. A key
// left down on X11 is auto-repeated by the server for ever, so the owner releases
// them whenever sampling stops and whenever the program ends.
class Keyboard
{
public:
    // Whether a key-up goes out for a key this keyboard does not hold.
    enum class Up : std::uint8_t
    {
        ifHeld, // a map the user chose: never release what another program holds
        always, // the default letters: every sample sends its eight events
    };

    // sink may be nullptr: then key events go nowhere, but are still tracked.
    explicit Keyboard(KeySink* sink = nullptr) : sink_(sink) { held_.reserve(16); }
    ~Keyboard() { releaseHeldKeys(); }

    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    // Keys still held through the previous sink are released through it first.
    void setSink(KeySink* sink);
    KeySink* sink() const { return sink_; }
    // Not owned; nullptr lets every key pass.
    void setGate(KeyGate* gate) { gate_ = gate; }
    // The gate's word now: the pad's mouse buttons and wheel ask it too, so that one
    // gate keeps everything that acts in a window out of ours.
    bool mayPass();

    // The platform's call for a pad letter, as if typed: bVk is the letter's upper-case
    // ASCII code, turned into its keysym; codes outside the button map are ignored so
    // that no byte can ever reach another key. bScan and dwExtraInfo keep the call's
    // usual shape, unused. Its key-ups go out whether the key is held or not.
    void keybd_event(BYTE bVk, BYTE bScan, DWORD dwFlags, ULONG_PTR dwExtraInfo);

    // The one road of every key event.
    void sendKey(std::uint32_t keysym, bool down, Up up = Up::ifHeld);
    bool holds(std::uint32_t keysym) const;

    void releaseHeldKeys();
    // Sends the key events handed to the sink so far.
    void flush();

    // The keys held down, in the order they went down.
    const std::vector<std::uint32_t>& heldKeys() const { return held_; }

private:
    KeySink* sink_;
    KeyGate* gate_ = nullptr;
    std::vector<std::uint32_t> held_;
};
