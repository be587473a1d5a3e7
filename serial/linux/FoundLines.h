// SPDX-License-Identifier: MIT
#pragma once

#include "serial/linux/KernelTermios.h"

struct serial_struct;

// The terminal state each open port found its device in, kept where a crash signal's
// handler or exit() can still reach it. Closing a port puts its line back itself; a
// program that dies of a signal, or that a library ends with exit() (Qt does when its
// X connection breaks), never gets there, and would leave the device raw: with
// --port /dev/tty, the user's own shell.
class FoundLines
{
public:
    // Returns a slot for forget, or -1 when every slot is taken (the line is then put
    // back on a normal close only).
    static int remember(int fd, const KernelTermios& found);
    // The serial flags to put back as well, once the port changed them.
    static void rememberSerial(int slot, const serial_struct& found);
    // Before the descriptor closes: its number may soon name another file.
    static void forget(int slot);

    // Puts every remembered line back as it was found and lets go of its exclusive
    // hold, so that the next program can open it. Async-signal-safe: atomics and
    // ioctl only. Also run by exit().
    static void restoreAll() noexcept;
};
