// SPDX-License-Identifier: MIT
#include "keys/UinputGamepad.h"

#include "keys/UinputDevice.h"

#include <libevdev/libevdev.h>
#include <utility>

namespace {

// By GamepadState's button bits: a, b, select, start.
constexpr unsigned kButtons[] = {BTN_EAST, BTN_SOUTH, BTN_SELECT, BTN_START};

} // namespace

std::unique_ptr<UinputGamepad> UinputGamepad::open(const char* uinputPath, std::string& error)
{
    auto device = UinputDevice::create(
        uinputPath, kDeviceName, "gamepad",
        [](libevdev* description) {
            UinputDevice::identify(description, kVendor, kProduct, kButtons);
            input_absinfo axis{};
            axis.minimum = -1;
            axis.maximum = 1;
            libevdev_enable_event_type(description, EV_ABS);
            // ABS_X and ABS_Y stay at 0; SDL's search without udev skips a device
            // without them.
            for (const unsigned code : {ABS_X, ABS_Y, ABS_HAT0X, ABS_HAT0Y})
                libevdev_enable_event_code(description, EV_ABS, code, &axis);
        },
        error);
    if (!device)
        return nullptr;
    return std::unique_ptr<UinputGamepad>(new UinputGamepad(std::move(device)));
}

UinputGamepad::UinputGamepad(std::unique_ptr<UinputDevice> device) : device_(std::move(device)) {}

UinputGamepad::~UinputGamepad()
{
    report({});
}

void UinputGamepad::report(const GamepadState& state)
{
    // A write fails only once the device is gone, and then nobody reads it.
    bool changed = false;
    for (unsigned bit = 0; bit < std::size(kButtons); ++bit) {
        const bool down = (state.buttons >> bit) & 1u;
        if (down != static_cast<bool>((last_.buttons >> bit) & 1u)) {
            device_->write(EV_KEY, kButtons[bit], down ? 1 : 0);
            changed = true;
        }
    }
    if (state.hatX != last_.hatX) {
        device_->write(EV_ABS, ABS_HAT0X, state.hatX);
        changed = true;
    }
    if (state.hatY != last_.hatY) {
        device_->write(EV_ABS, ABS_HAT0Y, state.hatY);
        changed = true;
    }
    if (changed)
        device_->report();
    last_ = state;
}

std::string UinputGamepad::eventNode() const
{
    return device_->eventNode();
}
