// SPDX-License-Identifier: MIT
#include "app/MappingControl.h"

#include "keys/UinputGamepad.h"
#include "keys/UinputKeySink.h"
#include "pad/ButtonMapper.h"
#include "pad/KeyNames.h"
#include "pad/Keyboard.h"

MappingControl::MappingControl(Keyboard& keyboard, KeySink* keySink)
    : keyboard_(keyboard), keySink_(keySink)
{
}

MappingControl::~MappingControl()
{
    // Before the gamepad goes, so that it is put at rest through the mapper first.
    keyboard_.releaseHeldKeys();
    mapper_.reset();
}

bool MappingControl::apply(const ButtonMapping& mapping, QString& error)
{
    // A virtual keyboard has the keys it was made with, and no others.
    if (const auto* uinput = dynamic_cast<const UinputKeySink*>(keySink_)) {
        for (const std::uint32_t keysym : mapping.keysyms()) {
            if (!uinput->advertises(keysym)) {
                error = QStringLiteral("The virtual keyboard was made without the key %1. Start "
                                       "the program again with this map (--map or --profile)")
                            .arg(QString::fromLatin1(findKeysym(keysym)->name));
                return false;
            }
        }
    }
    if (mapping.usesGamepad() && !gamepad_) {
        std::string why;
        gamepad_ = UinputGamepad::open(nullptr, why);
        if (!gamepad_) {
            error = QStringLiteral("The gamepad cannot be created: %1")
                        .arg(QString::fromStdString(why));
            return false;
        }
    }
    keyboard_.releaseHeldKeys();
    mapping_ = mapping;
    if (mapping.isDefaultKeys()) {
        mapper_.reset();
    } else if (mapper_) {
        mapper_->setMapping(mapping);
    } else {
        mapper_ = ButtonMapper::install(mapping, keyboard_, gamepad_.get(), &turboTimer_);
        turboTimer_.setMapper(mapper_.get());
    }
    // A mapper made before the gamepad knows none: make it again with it.
    if (mapper_ && mapping.usesGamepad() && !mapper_->hasGamepad()) {
        mapper_.reset();
        mapper_ = ButtonMapper::install(mapping, keyboard_, gamepad_.get(), &turboTimer_);
        turboTimer_.setMapper(mapper_.get());
    }
    return true;
}
