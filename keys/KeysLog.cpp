// SPDX-License-Identifier: MIT
#include "keys/KeysLog.h"

// Debug lines stay off unless the user's logging rules ask for them.
const QLoggingCategory keysLog("kestrafin.keys", QtInfoMsg);
