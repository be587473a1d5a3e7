// SPDX-License-Identifier: MIT
#pragma once

#include "pad/ButtonMapping.h"

// The map to run when the virtual gamepad cannot be had: its buttons send nothing
// rather than something the user did not ask for, and every other button keeps its
// output.
ButtonMapping withoutGamepad(const ButtonMapping& mapping);
