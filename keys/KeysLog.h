// SPDX-License-Identifier: MIT
#pragma once

#include <QLoggingCategory>

// The keys the sinks send, as debug lines that QT_LOGGING_RULES="kestrafin.keys.debug=true"
// turns on. A category object rather than Q_LOGGING_CATEGORY's function, whose guarded
// static is called for every key: inline, a key's line that is off costs the load of
// one flag.
extern const QLoggingCategory keysLog;
inline const QLoggingCategory& lcKeys()
{
    return keysLog;
}
