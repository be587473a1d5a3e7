// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// A native X client that holds the keyboard focus and stamps each key event with
// CLOCK_MONOTONIC the moment it reads it, on a thread of its own, so that latency is
// measured at the receiving end as a game would see it. Xlib stays in the source.
class StampingRecorder
{
public:
    using Clock = std::chrono::steady_clock; // CLOCK_MONOTONIC

    explicit StampingRecorder(const std::string& display);
    ~StampingRecorder();
    StampingRecorder(const StampingRecorder&) = delete;
    StampingRecorder& operator=(const StampingRecorder&) = delete;

    // Takes the keyboard focus back (clicking another window moves it).
    void focus();
    void clear();
    // The stamp of the next key event, or nothing within timeout.
    std::optional<Clock::time_point> next(std::chrono::milliseconds timeout);
    // Key events seen since the start.
    long count() const { return total_; }

private:
    void run();

    void* reader_ = nullptr;  // the reading thread's connection
    void* control_ = nullptr; // everything else, so the two never share a connection
    unsigned long window_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Clock::time_point> events_;
    std::atomic<long> total_{0};
};
