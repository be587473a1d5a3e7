// SPDX-License-Identifier: MIT
#pragma once

// Rates that termios has no constant for go through the kernel's termios2 interface,
// whose header cannot share a source file with <termios.h>.

// Sets input and output rate of the open tty fd; returns 0 or errno.
int setArbitraryBaudRate(int fd, unsigned rate);

// Reads the output rate back; returns 0 or errno.
int readArbitraryBaudRate(int fd, unsigned& rate);
