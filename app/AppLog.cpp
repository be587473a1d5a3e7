// SPDX-License-Identifier: MIT
#include "app/AppLog.h"

// Debug lines stay off unless the user's logging rules ask for them.
const QLoggingCategory appLog("kestrafin.app", QtInfoMsg);
