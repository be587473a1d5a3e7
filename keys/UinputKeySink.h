// SPDX-License-Identifier: MIT
#pragma once

#include "pad/KeySink.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class UinputDevice;

// A virtual keyboard in the kernel, which every Wayland compositor and the console
// read like a real one. It sends key positions, which the reader's layout turns into
// keysyms: each keysym goes out on the key where the session's layout has it
// (keys/KeymapPlaces), with Shift for a second-level one and the layout's level-3 key
// (AltGr) for a third- or fourth-level one.
class UinputKeySink final : public KeySink
{
public:
    static constexpr const char* kDeviceName = "Kestrafin pad";

    // Returns nullptr and fills error with what is missing and how to fix it, or with the
    // key word no key of the layout makes. The device advertises exactly the keys it can
    // send: the eight letters, or, when keysyms is not empty, the keys of a user's map.
    static std::unique_ptr<UinputKeySink> open(const char* uinputPath, std::string& error,
                                               std::span<const std::uint32_t> keysyms = {});
    ~UinputKeySink() override;

    UinputKeySink(const UinputKeySink&) = delete;
    UinputKeySink& operator=(const UinputKeySink&) = delete;

    void sendKey(std::uint32_t keysym, bool down) override;
    // True when the device was made with the key of this keysym.
    bool canSend(std::uint32_t keysym) const override;

    std::string eventNode() const;

    struct Key
    {
        std::uint32_t keysym;
        std::uint16_t code; // KEY_*
        bool shifted;
        bool level3 = false;
        bool held = false;
    };

private:
    UinputKeySink(std::unique_ptr<UinputDevice> device, std::vector<Key> keys,
                  std::uint16_t level3Key);
    Key* find(std::uint32_t keysym);
    void write(unsigned code, bool down);

    std::unique_ptr<UinputDevice> device_;
    std::vector<Key> keys_;   // nothing else is ever written
    std::uint16_t level3Key_; // KEY_*; 0 when no key needs it
    unsigned shiftedHeld_ = 0;
    unsigned level3Held_ = 0;
};
