// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

struct GuardedKeys;

// What a guardian does once its program has ended: every key and pointer button still
// marked goes up, and every spare keycode still bound is emptied once its key has been
// up for kSpareKeepMs, except what another living copy of the program on this display
// (its SharedKeyRecord) still holds or binds. The socket is closed as soon as the keys
// and buttons are up, which is all a program waiting at its exit waits for; a binding's
// last moments are waited out by a child of the guardian, which then exits alone.
// Called once, in the guardian, on a single thread.
void releaseWhatWasLeft(const GuardedKeys& held, const char* displayName, pid_t program,
                        int socket);
