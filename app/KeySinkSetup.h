// SPDX-License-Identifier: MIT
#pragma once

#include "keys/KeySinkChoice.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

class KeyGuardian;
class KeySink;

// Opens the sink that the option and the session call for, after the application
// object exists (the X sink watches its connection on the event loop); the X sink on
// xDisplay, or on $DISPLAY when it is nullptr. Returns
// nullptr and fills problem with what is missing and how to fix it. The guardian, if
// any, is handed to the XTest sink, whose keys outlive a crash otherwise. keysyms: the
// keys of a user's map, which a virtual keyboard advertises; empty for the letters.
std::unique_ptr<KeySink> openKeySink(KeysOption option, const char* xDisplay, KeyGuardian* guardian,
                                     std::string& problem,
                                     std::span<const std::uint32_t> keysyms = {});

// For a map of pointer words without keys: the X sink whose connection the XTest
// pointer uses, when the option and the session send through X; nullptr without a
// problem when they send through uinput, where the mouse is a device of its own and no
// keyboard is needed.
std::unique_ptr<KeySink> openPointerKeySink(KeysOption option, const char* xDisplay,
                                            KeyGuardian* guardian, std::string& problem);
