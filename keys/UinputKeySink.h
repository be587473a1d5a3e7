// SPDX-License-Identifier: MIT
#pragma once

#include "base/UniqueFd.h"
#include "pad/KeySink.h"

#include <bitset>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

struct libevdev_uinput;

// A virtual keyboard in the kernel, which every Wayland compositor and the console
// read like a real one. It sends key positions (KEY_A is the key where A sits on a US
// keyboard); the reader's layout turns them into letters. The libevdev headers stay
// inside the source file.
class UinputKeySink final : public KeySink
{
public:
    static constexpr const char* kDeviceName = "Kestrafin pad";
    static constexpr const char* kDefaultPath = "/dev/uinput";

    // Returns nullptr and fills error with what is missing and how to fix it. The
    // device advertises exactly the keys it can send: the eight letters, or, when
    // keysyms is not empty, the keys of a user's map (keysyms of pad/KeyNames).
    static std::unique_ptr<UinputKeySink> open(const char* uinputPath, std::string& error,
                                               std::span<const std::uint32_t> keysyms = {});
    // The kernel releases whatever the device still holds down when it goes away.
    ~UinputKeySink() override;

    UinputKeySink(const UinputKeySink&) = delete;
    UinputKeySink& operator=(const UinputKeySink&) = delete;

    void sendKey(std::uint8_t virtualKey, bool down) override;
    void sendKeysym(std::uint32_t keysym, bool down) override;

    // True when the device was made with the key of this keysym.
    bool advertises(std::uint32_t keysym) const;

    // The device's /dev/input/eventN node, empty if the kernel has not named it.
    std::string eventNode() const;

private:
    struct DeviceDeleter
    {
        void operator()(libevdev_uinput* device) const;
    };

    UinputKeySink(UniqueFd fd, libevdev_uinput* device, std::bitset<256> advertised);
    void send(unsigned code, bool down);

    // Declared first so that it closes last: the device is destroyed through it.
    UniqueFd fd_;
    std::unique_ptr<libevdev_uinput, DeviceDeleter> device_;
    std::bitset<256> advertised_; // by key code: nothing else is ever written
};

// What to tell the user when /dev/uinput cannot be opened, for the open's errno.
// miscClass is where the kernel lists its misc devices: a uinput entry there means
// the module is loaded, and a missing node then needs making again, not the module.
std::string uinputOpenError(const char* uinputPath, int error,
                            const char* miscClass = "/sys/class/misc");
