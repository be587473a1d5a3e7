// SPDX-License-Identifier: MIT
#pragma once

#include "pad/ButtonMapping.h"

#include <QString>

class ButtonMapper;

// Puts a map in force on the mapper while the program runs, and makes the gamepad
// device the first time a map needs one.
class MappingControl
{
public:
    explicit MappingControl(ButtonMapper& mapper) : mapper_(mapper) {}

    MappingControl(const MappingControl&) = delete;
    MappingControl& operator=(const MappingControl&) = delete;

    const ButtonMapping& mapping() const;
    const ButtonMapper& mapper() const { return mapper_; }
    // Puts the map in force; a button held keeps its old word until its release.
    // Returns false and fills error, changing nothing, when the new map needs what
    // cannot be had: a gamepad that cannot be made, or keys the virtual keyboard was
    // not made with.
    bool apply(const ButtonMapping& mapping, QString& error);

private:
    ButtonMapper& mapper_;
};
