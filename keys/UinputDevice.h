// SPDX-License-Identifier: MIT
#pragma once

#include "base/UniqueFd.h"

#include <functional>
#include <memory>
#include <span>
#include <string>

struct libevdev;
struct libevdev_uinput;

// What the virtual devices of keys/ share: opening /dev/uinput, making the device from
// a description, writing events and reports, and putting it away. Internal to keys/;
// the libevdev headers stay in the source files.
class UinputDevice
{
public:
    static constexpr const char* kDefaultPath = "/dev/uinput";

    // Makes the device named name on the virtual bus, after describe has enabled its
    // events; what names the device in errors ("keyboard", "gamepad"). Returns nullptr
    // and fills error with what is missing and how to fix it.
    static std::unique_ptr<UinputDevice> create(const char* uinputPath, const char* name,
                                                const char* what,
                                                const std::function<void(libevdev*)>& describe,
                                                std::string& error);
    // For describe: the identity that udev and a game's controller list read (vendor,
    // product, version 1) and the buttons the device has, as EV_KEY codes.
    static void identify(libevdev* description, unsigned vendor, unsigned product,
                         std::span<const unsigned> buttons);
    // The kernel releases whatever the device still holds down when it goes away.
    ~UinputDevice();

    UinputDevice(const UinputDevice&) = delete;
    UinputDevice& operator=(const UinputDevice&) = delete;

    // A write fails only once the device is gone, and then there is no one left to tell.
    void write(unsigned type, unsigned code, int value);
    // Ends a report: what was written since becomes one change for the reader.
    void report();

    // The device's /dev/input/eventN node, empty if the kernel has not named it.
    std::string eventNode() const;

private:
    struct DeviceDeleter
    {
        void operator()(libevdev_uinput* device) const;
    };

    UinputDevice(UniqueFd fd, libevdev_uinput* device);

    // Declared first so that it closes last: the device is destroyed through it.
    UniqueFd fd_;
    std::unique_ptr<libevdev_uinput, DeviceDeleter> device_;
};

// What to tell the user when /dev/uinput cannot be opened, for the open's errno.
// miscClass is where the kernel lists its misc devices: a uinput entry there means
// the module is loaded, and a missing node then needs making again, not the module.
std::string uinputOpenError(const char* uinputPath, int error,
                            const char* miscClass = "/sys/class/misc");
