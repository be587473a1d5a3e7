// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// What the user can do about a device that refused to open with error (an errno
// value), or an empty string when there is nothing useful to say.
QString openFailureHint(const QString& path, int error);
