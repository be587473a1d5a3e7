// SPDX-License-Identifier: MIT
#include "keys/UinputKeySink.h"

#include "keys/KeysLog.h"
#include "keys/UinputDevice.h"
#include "pad/ButtonMap.h"
#include "pad/KeyNames.h"

#include <libevdev/libevdev.h>
#include <utility>

// The key table's positions are the kernel's codes; a few checked against its header.
static_assert(KEY_ESC == 1 && KEY_ENTER == 28 && KEY_SPACE == 57 && KEY_LEFTCTRL == 29 &&
              KEY_UP == 103 && KEY_F12 == 88 && KEY_F13 == 183 && KEY_F24 == 194 &&
              KEY_KPENTER == 96 && KEY_LEFTMETA == 125 && KEY_COMPOSE == 127 && KEY_A == 30);

std::unique_ptr<UinputKeySink> UinputKeySink::open(const char* uinputPath, std::string& error,
                                                   std::span<const std::uint32_t> keysyms)
{
    std::bitset<256> advertised;
    if (keysyms.empty()) {
        for (const ButtonRow& row : kButtonMap)
            advertised.set(findKeysym(letterKeysym(row.virtualKey))->usPosition);
    }
    for (const std::uint32_t keysym : keysyms) {
        const KeyName* key = findKeysym(keysym);
        if (!key) {
            error =
                std::string("the virtual keyboard has no key for keysym ") + std::to_string(keysym);
            return nullptr;
        }
        advertised.set(key->usPosition);
    }
    auto device = UinputDevice::create(
        uinputPath, kDeviceName, "keyboard",
        [&advertised](libevdev* description) {
            libevdev_enable_event_type(description, EV_KEY);
            for (unsigned code = 0; code < advertised.size(); ++code) {
                if (advertised.test(code))
                    libevdev_enable_event_code(description, EV_KEY, code, nullptr);
            }
        },
        error);
    if (!device)
        return nullptr;
    return std::unique_ptr<UinputKeySink>(new UinputKeySink(std::move(device), advertised));
}

UinputKeySink::UinputKeySink(std::unique_ptr<UinputDevice> device, std::bitset<256> advertised)
    : device_(std::move(device)), advertised_(advertised)
{
}

UinputKeySink::~UinputKeySink() = default;

void UinputKeySink::sendKey(std::uint32_t keysym, bool down)
{
    const KeyName* key = findKeysym(keysym);
    // The only keys the device advertises, so that nothing else can ever be sent
    // through it, whatever a caller passes.
    if (!key || !advertised_.test(key->usPosition))
        return;
    qCDebug(lcKeys, "key %s %s (evdev code %u)", key->name, down ? "down" : "up",
            unsigned{key->usPosition});
    // Each event is a report of its own, so that a reader sees the keys change one by
    // one in the button map's order.
    device_->write(EV_KEY, key->usPosition, down ? 1 : 0);
    device_->report();
}

bool UinputKeySink::canSend(std::uint32_t keysym) const
{
    const KeyName* key = findKeysym(keysym);
    return key && advertised_.test(key->usPosition);
}

std::string UinputKeySink::eventNode() const
{
    return device_->eventNode();
}
