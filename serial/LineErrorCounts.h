// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// What a driver counted of the line's receive errors since it was loaded. Only the
// difference between two readings says anything about a run.
struct LineErrorCounts
{
    std::uint32_t framing = 0;
    std::uint32_t parity = 0;
    std::uint32_t overrun = 0;       // the chip's receiver was too slow
    std::uint32_t bufferOverrun = 0; // the tty's buffer was full
    std::uint32_t breaks = 0;

    bool operator==(const LineErrorCounts&) const = default;

    // Counters wrap around: unsigned subtraction keeps the difference right.
    LineErrorCounts since(const LineErrorCounts& earlier) const
    {
        return {framing - earlier.framing, parity - earlier.parity, overrun - earlier.overrun,
                bufferOverrun - earlier.bufferOverrun, breaks - earlier.breaks};
    }
};
