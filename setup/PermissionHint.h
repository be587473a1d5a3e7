// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// What the user can do about a device that refused to open with error (an errno
// value): join its group, free it from the program that holds it, check its name, or
// choose a serial device rather than the file, folder or pipe it names. Every hint
// names the device (an over-long name only by its length).
QString openFailureHint(const QString& path, int error);
