// SPDX-License-Identifier: MIT
#include "serial/linux/LineCounters.h"

#include <cerrno>
#include <linux/serial.h>
#include <sys/ioctl.h>

int readLineErrorCounts(int fd, LineErrorCounts& counts)
{
    serial_icounter_struct icount{};
    if (ioctl(fd, TIOCGICOUNT, &icount) != 0)
        return -errno;
    // The kernel struct holds these counters as int; each is cast into the unsigned 32-bit fields
    // of LineErrorCounts, and the struct's other counters (modem lines, transmit and receive
    // totals) are not copied.
    counts.framing = static_cast<std::uint32_t>(icount.frame);
    counts.parity = static_cast<std::uint32_t>(icount.parity);
    counts.overrun = static_cast<std::uint32_t>(icount.overrun);
    counts.bufferOverrun = static_cast<std::uint32_t>(icount.buf_overrun);
    counts.breaks = static_cast<std::uint32_t>(icount.brk);
    return 0;
}
