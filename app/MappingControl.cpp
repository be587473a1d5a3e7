// SPDX-License-Identifier: MIT
#include "app/MappingControl.h"

#include "keys/UinputGamepad.h"
#include "pad/ButtonMapper.h"
#include "pad/KeyNames.h"
#include "pad/KeySink.h"
#include "pad/Keyboard.h"

const ButtonMapping& MappingControl::mapping() const
{
    return mapper_.mapping();
}

bool MappingControl::apply(const ButtonMapping& mapping, QString& error)
{
    // A virtual keyboard has the keys it was made with, and no others.
    if (const KeySink* sink = mapper_.keyboard().sink()) {
        for (const std::uint32_t keysym : mapping.keysyms()) {
            if (!sink->canSend(keysym)) {
                error = QStringLiteral("The virtual keyboard was made without the key %1. Start "
                                       "the program again with this map (--map or --profile)")
                            .arg(QString::fromStdString(keysymName(keysym)));
                return false;
            }
        }
    }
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
    mapper_.setMapping(mapping);
    return true;
}
