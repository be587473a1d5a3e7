// SPDX-License-Identifier: MIT
#pragma once

// The kernel keeps a tty's input and output speed in fields of its own (termios2),
// which <termios.h> cannot reach: glibc's cfsetispeed writes the output speed field
// only and leaves a separate input speed that an earlier program set in place. This
// file speaks the kernel's interface, whose header cannot share a source file with
// <termios.h>.

// Control characters the kernel keeps, indexed as in <termios.h> (Linux uses the
// same indexes on both sides).
inline constexpr int kKernelControlChars = 19;

// A tty's whole terminal state as the kernel holds it, both speeds included.
struct KernelTermios
{
    unsigned iflag = 0;
    unsigned oflag = 0;
    unsigned cflag = 0;
    unsigned lflag = 0;
    unsigned char line = 0;
    unsigned char cc[kKernelControlChars] = {};
    unsigned ispeed = 0;
    unsigned ospeed = 0;

    bool operator==(const KernelTermios&) const = default;
};

// Both return 0 or -errno; the write takes effect at once.
int readKernelTermios(int fd, KernelTermios& state);
int writeKernelTermios(int fd, const KernelTermios& state);

// Makes state run at rate in both directions, whatever speeds it held before:
// through its speed constant (the same number as in <termios.h>), or as an
// arbitrary rate when speedConstant is 0.
void setBothSpeeds(KernelTermios& state, unsigned rate, unsigned speedConstant);
