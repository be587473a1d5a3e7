// SPDX-License-Identifier: MIT
#pragma once

#include "base/UniqueFd.h"

#include <atomic>
#include <cstdint>
#include <sys/types.h>

// The guardian process itself (see keys/KeyGuardian.h for why it exists): how it
// waits once forked, and the two calls that start it and end it; what it releases
// then is keys/GuardianRelease's. The program's handle on it, KeyGuardian, owns the
// page and the socket and decides when.

// One bit per X keycode. Relaxed order is enough: the guardian reads the set only after
// the program's end has reached it through the kernel (the socket's close), which
// orders every earlier store of the program before that read.
struct GuardedKeys
{
    static constexpr int kSpares = 8;
    std::atomic<std::uint64_t> words[4];
    std::atomic<std::uint32_t> buttons; // X pointer buttons held, bit n for button n
    // Spare keycodes bound to a keysym the layout lacks and not yet emptied again:
    // keycode << 32 | keysym, 0 for none.
    std::atomic<std::uint64_t> spares[kSpares];
    // When a key sent on a lent keycode last went up (CLOCK_MONOTONIC, ms): the binding
    // outlives it by a while, for the focused program's late lookups.
    std::atomic<std::int64_t> spareReleasedMs;
};

// How long a lent keycode keeps its keysym after the key's release: a program that reads
// the release after the keycode was emptied would see it without its keysym.
constexpr std::int64_t kSpareKeepMs = 1000;

// CLOCK_MONOTONIC in milliseconds, the clock of spareReleasedMs.
std::int64_t monotonicMs();

// Forks a guardian over held, for the X display displayName (nullptr: $DISPLAY), and
// waits until it is armed. Every signal stays blocked from before the fork until the
// guardian has answered: a signal meant for the program (a Ctrl-C at start-up) waits
// until there is a guardian to release its keys, and none reaches the child before it
// has set its own dispositions. armedBeforeSignals runs while they are still blocked,
// so that a hand-over started by a signal finds the new guardian. Returns false when
// no guardian could be armed.
bool spawnGuardian(const GuardedKeys& held, const char* displayName, UniqueFd& socket, pid_t& pid,
                   void (*armedBeforeSignals)(int socket, pid_t pid));

// Tells the guardian to release and waits until it has exited, or for timeoutMs
// without an answer. Async-signal-safe.
void handOverToGuardian(int socket, pid_t pid, int timeoutMs);
