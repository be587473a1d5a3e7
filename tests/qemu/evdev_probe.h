// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct libevdev;

// Reads a virtual keyboard from the reader's side, as a compositor would: found by
// its name among /dev/input/event*, opened before anything is sent so that no event
// is missed.
class EvdevProbe
{
public:
    struct Event
    {
        unsigned type;
        unsigned code;
        int value;
    };

    // Looks for the device until it appears or timeoutMs passes (0: look once).
    static std::unique_ptr<EvdevProbe> find(const std::string& name, int timeoutMs);
    ~EvdevProbe();
    EvdevProbe(const EvdevProbe&) = delete;
    EvdevProbe& operator=(const EvdevProbe&) = delete;

    const std::string& node() const { return node_; }
    std::string name() const;
    // Every event type and every key code the device says it can send.
    std::vector<unsigned> types() const;
    std::vector<unsigned> keys() const;
    // Every code of one type the device says it can send.
    std::vector<unsigned> codes(unsigned type) const;

    // The next event, or nothing when none comes within timeoutMs or the device is gone.
    std::optional<Event> next(int timeoutMs);
    // True once a read has found the device removed.
    bool gone() const { return gone_; }

private:
    EvdevProbe(int fd, libevdev* device, std::string node);

    int fd_;
    libevdev* device_;
    std::string node_;
    bool gone_ = false;
};

// "+A" for KEY_A down, "-A" for up, "SYN" for a report, "?type:code:value" otherwise.
std::string describe(const EvdevProbe::Event& event);
