// SPDX-License-Identifier: MIT
#include "serial/linux/KernelTermios.h"

#include <asm/termbits.h>
#include <cerrno>
#include <cstring>
#include <sys/ioctl.h>

static_assert(kKernelControlChars == NCCS);

int readKernelTermios(int fd, KernelTermios& state)
{
    struct termios2 tio
    {
    };
    if (ioctl(fd, TCGETS2, &tio) != 0)
        return -errno;
    state.iflag = tio.c_iflag;
    state.oflag = tio.c_oflag;
    state.cflag = tio.c_cflag;
    state.lflag = tio.c_lflag;
    state.line = tio.c_line;
    std::memcpy(state.cc, tio.c_cc, sizeof state.cc);
    state.ispeed = tio.c_ispeed;
    state.ospeed = tio.c_ospeed;
    return 0;
}

int writeKernelTermios(int fd, const KernelTermios& state)
{
    struct termios2 tio
    {
    };
    tio.c_iflag = state.iflag;
    tio.c_oflag = state.oflag;
    tio.c_cflag = state.cflag;
    tio.c_lflag = state.lflag;
    tio.c_line = state.line;
    std::memcpy(tio.c_cc, state.cc, sizeof tio.c_cc);
    tio.c_ispeed = state.ispeed;
    tio.c_ospeed = state.ospeed;
    return ioctl(fd, TCSETS2, &tio) == 0 ? 0 : -errno;
}

void setBothSpeeds(KernelTermios& state, unsigned rate, unsigned speedConstant)
{
    // The input field is written too: left at BOTHER by an earlier custom rate, it
    // would keep the old input speed under the new output speed.
    const unsigned code = speedConstant != 0 ? speedConstant : BOTHER;
    state.cflag &= ~static_cast<unsigned>(CBAUD | (CBAUD << IBSHIFT));
    state.cflag |= code | (code << IBSHIFT);
    state.ispeed = rate;
    state.ospeed = rate;
}
