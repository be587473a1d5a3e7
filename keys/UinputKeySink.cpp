// SPDX-License-Identifier: MIT
#include "keys/UinputKeySink.h"

#include "keys/KeymapPlaces.h"
#include "keys/KeysLog.h"
#include "keys/UinputDevice.h"
#include "pad/ButtonMap.h"
#include "pad/KeyNames.h"

#include <libevdev/libevdev.h>
#include <utility>

// The fallback table's positions are the kernel's codes; a few checked against its header.
static_assert(KEY_ESC == 1 && KEY_ENTER == 28 && KEY_SPACE == 57 && KEY_LEFTCTRL == 29 &&
              KEY_UP == 103 && KEY_F12 == 88 && KEY_F13 == 183 && KEY_F24 == 194 &&
              KEY_KPENTER == 96 && KEY_LEFTMETA == 125 && KEY_COMPOSE == 127 && KEY_A == 30);

std::unique_ptr<UinputKeySink> UinputKeySink::open(const char* uinputPath, std::string& error,
                                                   std::span<const std::uint32_t> keysyms)
{
    std::vector<Key> keys;
    std::uint16_t level3Key = 0;
    if (keysyms.empty()) {
        // The default letters stay at their US places, whatever the layout: the reader
        // gets the key the pad has always sent.
        for (const ButtonRow& row : kButtonMap) {
            const std::uint32_t keysym = letterKeysym(row.virtualKey);
            keys.push_back({keysym, usPosition(keysym), false});
        }
    } else {
        const KeymapPlaces places;
        for (const std::uint32_t keysym : keysyms) {
            const std::optional<KeymapPlaces::Place> place = places.placeOf(keysym);
            if (!place) {
                error = "no key of the keyboard layout makes " + keysymName(keysym) +
                        ", so the virtual keyboard cannot send it";
                return nullptr;
            }
            keys.push_back({keysym, place->code, place->shifted, place->level3});
            if (place->level3)
                level3Key = places.level3Key();
        }
    }
    bool anyShifted = false;
    for (const Key& key : keys)
        anyShifted = anyShifted || key.shifted;
    auto device = UinputDevice::create(
        uinputPath, kDeviceName, "keyboard",
        [&keys, anyShifted, level3Key](libevdev* description) {
            libevdev_enable_event_type(description, EV_KEY);
            for (const Key& key : keys)
                libevdev_enable_event_code(description, EV_KEY, key.code, nullptr);
            if (anyShifted)
                libevdev_enable_event_code(description, EV_KEY, KEY_LEFTSHIFT, nullptr);
            if (level3Key != 0)
                libevdev_enable_event_code(description, EV_KEY, level3Key, nullptr);
        },
        error);
    if (!device)
        return nullptr;
    return std::unique_ptr<UinputKeySink>(
        new UinputKeySink(std::move(device), std::move(keys), level3Key));
}

UinputKeySink::UinputKeySink(std::unique_ptr<UinputDevice> device, std::vector<Key> keys,
                             std::uint16_t level3Key)
    : device_(std::move(device)), keys_(std::move(keys)), level3Key_(level3Key)
{
}

UinputKeySink::~UinputKeySink() = default;

UinputKeySink::Key* UinputKeySink::find(std::uint32_t keysym)
{
    for (Key& key : keys_) {
        if (key.keysym == keysym)
            return &key;
    }
    return nullptr;
}

void UinputKeySink::write(unsigned code, bool down)
{
    // Each event is a report of its own, so that a reader sees the keys change one by
    // one in the button map's order.
    device_->write(EV_KEY, code, down ? 1 : 0);
    device_->report();
}

void UinputKeySink::sendKey(std::uint32_t keysym, bool down)
{
    // The only keys the device advertises, so that nothing else can ever be sent
    // through it, whatever a caller passes.
    Key* key = find(keysym);
    if (!key)
        return;
    qCDebug(lcKeys, "key %s %s (evdev code %u)", keysymName(keysym).c_str(), down ? "down" : "up",
            unsigned{key->code});
    // Shift goes down before the first shifted key and up after the last, and the
    // level-3 key inside it likewise; a repeated key-down or a key-up of a key not held
    // leaves them as they are.
    const bool pressing = down && !key->held, releasing = !down && key->held;
    if (key->shifted && pressing && shiftedHeld_++ == 0)
        write(KEY_LEFTSHIFT, true);
    if (key->level3 && pressing && level3Held_++ == 0)
        write(level3Key_, true);
    write(key->code, down);
    if (key->level3 && releasing && --level3Held_ == 0)
        write(level3Key_, false);
    if (key->shifted && releasing && --shiftedHeld_ == 0)
        write(KEY_LEFTSHIFT, false);
    key->held = down;
}

bool UinputKeySink::canSend(std::uint32_t keysym) const
{
    for (const Key& key : keys_) {
        if (key.keysym == keysym)
            return true;
    }
    return false;
}

std::string UinputKeySink::eventNode() const
{
    return device_->eventNode();
}
