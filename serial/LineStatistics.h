// SPDX-License-Identifier: MIT
#pragma once

#include "serial/LineErrorCounts.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

// What a line check concludes, in the order the checks are made: the first that
// applies is the one the user needs to mend first.
enum class LineVerdict
{
    nothingArrived,
    wrongRateOrFraming, // the driver counted framing or parity errors
    text,               // printable characters rather than pad bytes
    allPressed,         // all or mostly 0x00: active-high, or no pad on the board
    padBytes,
};

struct LineFigures
{
    std::chrono::nanoseconds elapsed{}; // since the check began
    std::uint64_t samples = 0;          // every byte is one
    // Counted from the first sample on: a board that resets as the port opens says
    // nothing for a second, which says nothing about its rate.
    double samplesPerSecond = 0;
    std::vector<std::uint8_t> values; // the most frequent, at most kShownValues, ascending
    int otherValues = 0;              // distinct values seen beyond those shown
    // From the start to the first sample: the whole run when nothing came.
    std::chrono::nanoseconds openingSilence{};
    // Between samples, and since the last one; the opening silence is not part of it.
    std::chrono::nanoseconds longestSilence{};
    // What the driver counted during the check; nothing when it keeps no counters.
    std::optional<LineErrorCounts> errors;
    LineVerdict verdict = LineVerdict::nothingArrived;
};

// Figures of the bytes a line brings, and the verdict on them, from arrival times
// given by a clock that tests replace.
class LineStatistics
{
public:
    using Clock = std::function<std::chrono::nanoseconds()>;
    static constexpr int kShownValues = 8;

    static std::chrono::nanoseconds steadyNow();
    explicit LineStatistics(Clock clock = steadyNow);

    // Begins again from now; counters: the driver's reading now, or nothing.
    void start(std::optional<LineErrorCounts> counters);
    // Bytes that arrived together, now.
    void received(std::string_view bytes);
    // As of now; counters: the driver's reading now, or nothing.
    LineFigures figures(std::optional<LineErrorCounts> counters) const;

private:
    LineVerdict verdict(const LineFigures& figures) const;

    Clock clock_;
    std::chrono::nanoseconds started_{};
    std::chrono::nanoseconds first_{};
    std::chrono::nanoseconds last_{};
    std::chrono::nanoseconds longestGap_{};
    std::uint64_t samples_ = 0;
    std::array<std::uint64_t, 256> counts_{};
    std::optional<LineErrorCounts> startCounters_;
};
