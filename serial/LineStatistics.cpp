// SPDX-License-Identifier: MIT
#include "serial/LineStatistics.h"

#include <algorithm>

namespace {

bool isLineEnd(std::size_t byte)
{
    return byte == '\n' || byte == '\r';
}

bool isDigit(std::size_t byte)
{
    return byte >= '0' && byte <= '9';
}

bool isText(std::size_t byte)
{
    return (byte >= 0x20 && byte <= 0x7e) || byte == '\t' || isLineEnd(byte);
}

} // namespace

std::chrono::nanoseconds LineStatistics::steadyNow()
{
    return std::chrono::steady_clock::now().time_since_epoch();
}

LineStatistics::LineStatistics(Clock clock) : clock_(std::move(clock))
{
    start(std::nullopt);
}

void LineStatistics::start(std::optional<LineErrorCounts> counters)
{
    started_ = clock_();
    first_ = last_ = longestGap_ = {};
    samples_ = 0;
    counts_.fill(0);
    startCounters_ = counters;
}

void LineStatistics::received(std::string_view bytes)
{
    if (bytes.empty())
        return;
    const std::chrono::nanoseconds now = clock_();
    if (samples_ == 0)
        first_ = now;
    else
        longestGap_ = std::max(longestGap_, now - last_);
    last_ = now;
    samples_ += bytes.size();
    for (const char byte : bytes)
        ++counts_[static_cast<unsigned char>(byte)];
}

LineFigures LineStatistics::figures(std::optional<LineErrorCounts> counters) const
{
    const std::chrono::nanoseconds now = clock_();
    LineFigures figures;
    figures.elapsed = now - started_;
    figures.samples = samples_;
    if (startCounters_ && counters)
        figures.errors = counters->since(*startCounters_);
    if (samples_ == 0) {
        figures.openingSilence = figures.elapsed;
        figures.verdict = verdict(figures);
        return figures;
    }
    figures.openingSilence = first_ - started_;
    figures.longestSilence = std::max(longestGap_, now - last_);
    // Bytes that all came in the same instant have no rate of their own: the whole run's
    // is the best there is.
    const std::chrono::nanoseconds span = now > first_ ? now - first_ : figures.elapsed;
    if (span.count() > 0)
        figures.samplesPerSecond =
            static_cast<double>(samples_) / std::chrono::duration<double>(span).count();

    std::vector<int> seen;
    for (int value = 0; value < 256; ++value) {
        if (counts_[static_cast<std::size_t>(value)] > 0)
            seen.push_back(value);
    }
    // The most frequent first, so that rare glitches are what falls off the list.
    std::stable_sort(seen.begin(), seen.end(), [this](int a, int b) {
        return counts_[static_cast<std::size_t>(a)] > counts_[static_cast<std::size_t>(b)];
    });
    const auto shown = std::min<std::size_t>(seen.size(), kShownValues);
    figures.otherValues = static_cast<int>(seen.size() - shown);
    for (std::size_t i = 0; i < shown; ++i)
        figures.values.push_back(static_cast<std::uint8_t>(seen[i]));
    std::sort(figures.values.begin(), figures.values.end());
    figures.verdict = verdict(figures);
    return figures;
}

LineVerdict LineStatistics::verdict(const LineFigures& figures) const
{
    if (samples_ == 0)
        return LineVerdict::nothingArrived;
    if (figures.errors && (figures.errors->framing > 0 || figures.errors->parity > 0))
        return LineVerdict::wrongRateOrFraming;
    std::uint64_t text = 0;
    std::uint64_t marks = 0; // what printing a number or a line shows and a pad rarely sends
    for (std::size_t byte = 0; byte < counts_.size(); ++byte) {
        if (isText(byte))
            text += counts_[byte];
        if (isLineEnd(byte) || isDigit(byte))
            marks += counts_[byte];
    }
    // A pad's bytes are printable only while Right is held with others, and then hardly
    // ever digits or line ends; a stray glitch in a printout still leaves it text.
    if (marks > 0 && text * 10 >= samples_ * 9)
        return LineVerdict::text;
    // A pad held with every button down for most of the run is rarer than one wired
    // active-high or missing.
    if (counts_[0] * 4 >= samples_ * 3)
        return LineVerdict::allPressed;
    return LineVerdict::padBytes;
}
