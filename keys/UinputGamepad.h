// SPDX-License-Identifier: MIT
#pragma once

#include "pad/GamepadSink.h"

#include <memory>
#include <string>

class UinputDevice;

// A game controller in the kernel, for emulators and SDL games, laid out as the
// kernel's gamepad document lays out a NES pad: A east, B south, Select, Start, and
// the direction pad as a hat. It is a device of its own, apart from the keyboard:
// libinput, and with it every Wayland compositor, ignores game controllers.
class UinputGamepad final : public GamepadSink
{
public:
    static constexpr const char* kDeviceName = "Kestrafin gamepad";
    // On the virtual bus the pair is no USB id; SDL's controller database has no entry
    // for it, so SDL maps it by its buttons' places, which is what it should do.
    static constexpr unsigned kVendor = 0x4b46; // "KF"
    static constexpr unsigned kProduct = 0x0001;

    // Returns nullptr and fills error with what is missing and how to fix it.
    static std::unique_ptr<UinputGamepad> open(const char* uinputPath, std::string& error);
    // Puts every control at rest first; the kernel's end of the device covers a crash.
    ~UinputGamepad() override;

    UinputGamepad(const UinputGamepad&) = delete;
    UinputGamepad& operator=(const UinputGamepad&) = delete;

    // Writes what changed since the last report, then one SYN_REPORT; nothing at all
    // when nothing changed.
    void report(const GamepadState& state) override;

    std::string eventNode() const;

private:
    explicit UinputGamepad(std::unique_ptr<UinputDevice> device);

    std::unique_ptr<UinputDevice> device_;
    GamepadState last_;
};
