// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// What the user can do about a device that refused to open with error (an errno
// value): join its group, free it from the program that holds it, or check its name.
// Every hint names the device. Empty when there is nothing useful to say.
QString openFailureHint(const QString& path, int error);
