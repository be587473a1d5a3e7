// SPDX-License-Identifier: MIT
#include "app/MappingControl.h"

#include "keys/UinputGamepad.h"
#include "keys/UinputMouse.h"
#include "keys/XTestKeySink.h"
#include "keys/XTestPointerSink.h"
#include "pad/ButtonMapper.h"
#include "pad/KeyNames.h"
#include "pad/KeySink.h"
#include "pad/Keyboard.h"

const ButtonMapping& MappingControl::mapping() const
{
    return mapper_.mapping();
}

// The checks run in order (keyboard keys, gamepad, pointer), and each one that fails returns
// before setMapping, so the map in force stays as it was.
bool MappingControl::apply(const ButtonMapping& mapping, QString& error)
{
    // A virtual keyboard has the keys it was made with, and no others.
    if (const KeySink* sink = mapper_.keyboard().sink()) {
        // Every keysym the new map uses is checked against the sink. The first one it cannot send
        // ends the check, and its name goes into the message.
        for (const std::uint32_t keysym : mapping.keysyms()) {
            if (!sink->canSend(keysym)) {
                error = QStringLiteral("The virtual keyboard was made without the key %1. Start "
                                       "the program again with this map (--map or --profile)")
                            .arg(QString::fromStdString(keysymName(keysym)));
                return false;
            }
        }
    }
    // The gamepad is made at most once: when the mapper already has one, later maps that use it
    // reuse it.
    if (mapping.usesGamepad() && !mapper_.hasGamepad()) {
        std::string why;
        std::unique_ptr<UinputGamepad> gamepad = UinputGamepad::open(nullptr, why);
        if (!gamepad) {
            error = QStringLiteral("The gamepad cannot be created: %1")
                        .arg(QString::fromStdString(why));
            return false;
        }
        mapper_.setGamepad(std::move(gamepad));
    }
    // The pointer, like the gamepad, is made only the first time a map uses it.
    if (mapping.usesPointer() && !mapper_.hasPointer()) {
        // The pointer goes out on the keys' X connection, in order with them.
        // Elsewhere (the virtual keyboard) a virtual mouse beside it.
        if (auto* xtest = dynamic_cast<XTestKeySink*>(mapper_.keyboard().sink())) {
            // dynamic_cast gives null when there is no key sink or it is of another kind, and both
            // cases take the uinput mouse branch.
            mapper_.setPointer(std::make_unique<XTestPointerSink>(*xtest));
        } else {
            std::string why;
            std::unique_ptr<UinputMouse> mouse = UinputMouse::open(nullptr, why);
            if (!mouse) {
                error = QStringLiteral("The mouse cannot be created: %1")
                            .arg(QString::fromStdString(why));
                return false;
            }
            mapper_.setPointer(std::move(mouse));
        }
    }
    // Reached only once every device the map needs exists.
    mapper_.setMapping(mapping);
    return true;
}
