// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

class ButtonMapper;
class KeySink;

using BYTE = std::uint8_t;
using DWORD = std::uint32_t;
using ULONG_PTR = std::uintptr_t;

inline constexpr DWORD KEYEVENTF_KEYUP = 0x0002;

// The pad's keyboard: places key events into the desktop's keyboard input through a
// sink, and remembers which of its keys it holds down. A key left down on X11 is
// auto-repeated by the server for ever, so the owner releases them whenever sampling
// stops and whenever the program ends.
class Keyboard
{
public:
    // sink may be nullptr: then key events go nowhere, but are still tracked.
    explicit Keyboard(KeySink* sink = nullptr) : sink_(sink) {}
    ~Keyboard() { releaseHeldKeys(); }

    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    // Keys still held through the previous sink are released through it first.
    void setSink(KeySink* sink);

    // One key event for a pad letter, as if typed. bVk is the letter's upper-case
    // ASCII code; codes outside the button map are ignored so that no byte can ever
    // reach another key. bScan and dwExtraInfo keep the call's usual shape, unused.
    void keybd_event(BYTE bVk, BYTE bScan, DWORD dwFlags, ULONG_PTR dwExtraInfo);

    // A key of a user's map, by keysym; remembered as held like the letters are.
    void sendMappedKey(std::uint32_t keysym, bool down);
    bool holdsMappedKey(std::uint32_t keysym) const;

    // Samples go through mapper when it is set (a map the user chose), through the
    // letters of the button map otherwise. Not owned; it stops its turbo timers before
    // any release.
    void setMapper(ButtonMapper* mapper) { mapper_ = mapper; }
    ButtonMapper* mapper() const { return mapper_; }

    void releaseHeldKeys();
    // Sends the key events handed to the sink so far.
    void flush();

    // Bit i set: the i-th key of the button map is held down.
    std::uint8_t heldKeys() const { return held_; }
    // The mapped keys held down, in the order they went down.
    const std::vector<std::uint32_t>& heldMappedKeys() const { return heldMapped_; }

private:
    KeySink* sink_;
    ButtonMapper* mapper_ = nullptr;
    std::uint8_t held_ = 0;
    std::vector<std::uint32_t> heldMapped_;
};
