// SPDX-License-Identifier: MIT
#include "keys/UinputMouse.h"

#include "keys/UinputDevice.h"

#include <libevdev/libevdev.h>
#include <utility>

namespace {

// By MouseButton: left, middle, right.
constexpr unsigned kButtons[] = {BTN_LEFT, BTN_MIDDLE, BTN_RIGHT};

} // namespace

std::unique_ptr<UinputMouse> UinputMouse::open(const char* uinputPath, std::string& error)
{
    auto device = UinputDevice::create(
        uinputPath, kDeviceName, "mouse",
        [](libevdev* description) {
            UinputDevice::identify(description, kVendor, kProduct, kButtons);
            libevdev_enable_event_type(description, EV_REL);
            for (const unsigned code : {REL_X, REL_Y, REL_WHEEL})
                libevdev_enable_event_code(description, EV_REL, code, nullptr);
        },
        error);
    if (!device)
        return nullptr;
    return std::unique_ptr<UinputMouse>(new UinputMouse(std::move(device)));
}

UinputMouse::UinputMouse(std::unique_ptr<UinputDevice> device) : device_(std::move(device)) {}

UinputMouse::~UinputMouse()
{
    // Each held button goes up through button(), which marks the release pending, so the flush
    // below sends all of them in one report.
    for (std::size_t b = 0; b < held_.size(); ++b) {
        if (held_[b])
            button(static_cast<MouseButton>(b), false);
    }
    flush();
}

void UinputMouse::move(int dx, int dy)
{
    if (dx)
        device_->write(EV_REL, REL_X, dx);
    if (dy)
        device_->write(EV_REL, REL_Y, dy);
    // Only nonzero axes are written, so move(0, 0) leaves pending_ as it was and a later flush
    // sends nothing for it.
    pending_ = pending_ || dx || dy;
}

void UinputMouse::button(MouseButton button, bool down)
{
    const auto index = static_cast<std::size_t>(button);
    // A press of a held button, or a release of one already up, writes nothing; held_ keeps one
    // entry per button, in kButtons' order.
    if (held_[index] == down)
        return;
    held_[index] = down;
    // The MouseButton value picks the kernel code: index 0 sends BTN_LEFT, 2 sends BTN_RIGHT.
    device_->write(EV_KEY, kButtons[index], down ? 1 : 0);
    pending_ = true;
}

void UinputMouse::wheel(int notches)
{
    if (!notches)
        return;
    device_->write(EV_REL, REL_WHEEL, notches);
    pending_ = true;
}

void UinputMouse::flush()
{
    // pending_ is cleared either way, so a second flush with nothing written in between sends no
    // further report.
    if (pending_)
        device_->report();
    pending_ = false;
}

std::string UinputMouse::eventNode() const
{
    return device_->eventNode();
}
