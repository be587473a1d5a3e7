// SPDX-License-Identifier: MIT
#pragma once

#include "pad/KeySink.h"

#include <bitset>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

class UinputDevice;

// A virtual keyboard in the kernel, which every Wayland compositor and the console
// read like a real one. It sends key positions (KEY_A is the key where A sits on a US
// keyboard); the reader's layout turns them into letters.
class UinputKeySink final : public KeySink
{
public:
    static constexpr const char* kDeviceName = "Kestrafin pad";

    // Returns nullptr and fills error with what is missing and how to fix it. The
    // device advertises exactly the keys it can send: the eight letters, or, when
    // keysyms is not empty, the keys of a user's map (keysyms of pad/KeyNames).
    static std::unique_ptr<UinputKeySink> open(const char* uinputPath, std::string& error,
                                               std::span<const std::uint32_t> keysyms = {});
    ~UinputKeySink() override;

    UinputKeySink(const UinputKeySink&) = delete;
    UinputKeySink& operator=(const UinputKeySink&) = delete;

    void sendKey(std::uint32_t keysym, bool down) override;
    // True when the device was made with the key of this keysym.
    bool canSend(std::uint32_t keysym) const override;

    std::string eventNode() const;

private:
    UinputKeySink(std::unique_ptr<UinputDevice> device, std::bitset<256> advertised);

    std::unique_ptr<UinputDevice> device_;
    std::bitset<256> advertised_; // by key code: nothing else is ever written
};
