// SPDX-License-Identifier: MIT
#include "keys/UinputGamepad.h"

#include "keys/UinputKeySink.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <unistd.h>
#include <utility>

namespace {

// By GamepadState's button bits: a, b, select, start.
constexpr unsigned kButtons[] = {BTN_EAST, BTN_SOUTH, BTN_SELECT, BTN_START};

struct EvdevDeleter
{
    void operator()(libevdev* device) const { libevdev_free(device); }
};

} // namespace

std::unique_ptr<UinputGamepad> UinputGamepad::open(const char* uinputPath, std::string& error)
{
    if (!uinputPath)
        uinputPath = UinputKeySink::kDefaultPath;
    UniqueFd fd(::open(uinputPath, O_RDWR | O_CLOEXEC));
    if (!fd) {
        error = uinputOpenError(uinputPath, errno);
        return nullptr;
    }
    std::unique_ptr<libevdev, EvdevDeleter> description(libevdev_new());
    if (!description) {
        error = "cannot describe the virtual gamepad: out of memory";
        return nullptr;
    }
    libevdev_set_name(description.get(), kDeviceName);
    libevdev_set_id_bustype(description.get(), BUS_VIRTUAL);
    libevdev_set_id_vendor(description.get(), static_cast<int>(kVendor));
    libevdev_set_id_product(description.get(), static_cast<int>(kProduct));
    libevdev_set_id_version(description.get(), 1);
    libevdev_enable_event_type(description.get(), EV_KEY);
    for (const unsigned code : kButtons)
        libevdev_enable_event_code(description.get(), EV_KEY, code, nullptr);
    input_absinfo axis{};
    axis.minimum = -1;
    axis.maximum = 1;
    libevdev_enable_event_type(description.get(), EV_ABS);
    // ABS_X and ABS_Y stay at 0; SDL's search without udev skips a device without them.
    for (const unsigned code : {ABS_X, ABS_Y, ABS_HAT0X, ABS_HAT0Y})
        libevdev_enable_event_code(description.get(), EV_ABS, code, &axis);

    libevdev_uinput* device = nullptr;
    const int rc = libevdev_uinput_create_from_device(description.get(), fd.get(), &device);
    if (rc < 0) {
        error = std::string("cannot create the virtual gamepad on ") + uinputPath + ": " +
                std::strerror(-rc);
        return nullptr;
    }
    return std::unique_ptr<UinputGamepad>(new UinputGamepad(std::move(fd), device));
}

UinputGamepad::UinputGamepad(UniqueFd fd, libevdev_uinput* device)
    : fd_(std::move(fd)), device_(device)
{
}

UinputGamepad::~UinputGamepad()
{
    report({});
}

void UinputGamepad::DeviceDeleter::operator()(libevdev_uinput* device) const
{
    libevdev_uinput_destroy(device);
}

void UinputGamepad::report(const GamepadState& state)
{
    // A write fails only once the device is gone, and then nobody reads it.
    bool changed = false;
    for (unsigned bit = 0; bit < std::size(kButtons); ++bit) {
        const bool down = (state.buttons >> bit) & 1u;
        if (down != static_cast<bool>((last_.buttons >> bit) & 1u)) {
            libevdev_uinput_write_event(device_.get(), EV_KEY, kButtons[bit], down ? 1 : 0);
            changed = true;
        }
    }
    if (state.hatX != last_.hatX) {
        libevdev_uinput_write_event(device_.get(), EV_ABS, ABS_HAT0X, state.hatX);
        changed = true;
    }
    if (state.hatY != last_.hatY) {
        libevdev_uinput_write_event(device_.get(), EV_ABS, ABS_HAT0Y, state.hatY);
        changed = true;
    }
    if (changed)
        libevdev_uinput_write_event(device_.get(), EV_SYN, SYN_REPORT, 0);
    last_ = state;
}

std::string UinputGamepad::eventNode() const
{
    const char* node = libevdev_uinput_get_devnode(device_.get());
    return node ? node : "";
}
