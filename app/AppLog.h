// SPDX-License-Identifier: MIT
#pragma once

#include <QLoggingCategory>

// What the program itself tells the user (a replaced key guardian), and the road of
// each sample as debug lines that QT_LOGGING_RULES="kestrafin.app.debug=true" turns on.
// An object with an inline accessor, as keys/KeysLog.h explains: every sample asks it.
extern const QLoggingCategory appLog;
inline const QLoggingCategory& lcApp()
{
    return appLog;
}
