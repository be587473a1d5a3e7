// SPDX-License-Identifier: MIT
#pragma once

#include "app/TurboTimer.h"
#include "pad/ButtonMapping.h"

#include <QString>
#include <memory>

class ButtonMapper;
class Keyboard;
class KeySink;
class UinputGamepad;

// The map in force while the program runs: the mapper (none for the default letters),
// its turbo timer and the gamepad device, which once made stays until the end.
class MappingControl
{
public:
    // keySink may be null (no keys can be sent); it is only asked what it can send.
    MappingControl(Keyboard& keyboard, KeySink* keySink);
    ~MappingControl();

    MappingControl(const MappingControl&) = delete;
    MappingControl& operator=(const MappingControl&) = delete;

    const ButtonMapping& mapping() const { return mapping_; }
    const Keyboard& keyboard() const { return keyboard_; }
    // Releases what the old map holds and puts the new one in force. Returns false and
    // fills error, changing nothing, when the new map needs what cannot be had: a
    // gamepad that cannot be made, or keys the virtual keyboard was not made with.
    bool apply(const ButtonMapping& mapping, QString& error);

private:
    Keyboard& keyboard_;
    KeySink* keySink_;
    ButtonMapping mapping_ = ButtonMapping::defaults(PadOutput::keys);
    std::unique_ptr<UinputGamepad> gamepad_;
    TurboTimer turboTimer_;
    std::unique_ptr<ButtonMapper> mapper_; // last: it goes first
};
