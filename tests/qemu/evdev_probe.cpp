// SPDX-License-Identifier: MIT
#include "evdev_probe.h"

#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

// Returns the /dev/input entries whose names start with "event", in readdir order and unsorted; a
// folder that cannot be opened gives an empty list.
std::vector<std::string> eventNodes()
{
    std::vector<std::string> nodes;
    if (DIR* dir = opendir("/dev/input")) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            // rfind starting at position 0 can only match at the start, so this is a prefix test.
            if (name.rfind("event", 0) == 0)
                nodes.push_back("/dev/input/" + name);
        }
        closedir(dir);
    }
    return nodes;
}

} // namespace

// Rescans all nodes every 50 ms until one reports exactly this name, since the device may appear
// only after the call; each call scans at least once, even with a timeout of 0.
std::unique_ptr<EvdevProbe> EvdevProbe::find(const std::string& name, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        for (const std::string& node : eventNodes()) {
            // Nodes that fail to open are skipped; O_NONBLOCK lets next() use poll with its own
            // deadline instead of blocking in a read.
            const int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                continue;
            libevdev* device = nullptr;
            if (libevdev_new_from_fd(fd, &device) == 0) {
                if (name == libevdev_get_name(device))
                    return std::unique_ptr<EvdevProbe>(new EvdevProbe(fd, device, node));
                libevdev_free(device);
            }
            ::close(fd);
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

EvdevProbe::EvdevProbe(int fd, libevdev* device, std::string node)
    : fd_(fd), device_(device), node_(std::move(node))
{
}

EvdevProbe::~EvdevProbe()
{
    libevdev_free(device_);
    ::close(fd_);
}

std::string EvdevProbe::name() const
{
    return libevdev_get_name(device_);
}

std::vector<unsigned> EvdevProbe::types() const
{
    std::vector<unsigned> types;
    for (unsigned type = 0; type <= EV_MAX; ++type) {
        if (libevdev_has_event_type(device_, type))
            types.push_back(type);
    }
    return types;
}

std::vector<unsigned> EvdevProbe::keys() const
{
    return codes(EV_KEY);
}

// Scans every code up to libevdev's maximum for type; a type libevdev does not know gives a
// negative maximum, so the loop does not run and the list is empty.
std::vector<unsigned> EvdevProbe::codes(unsigned type) const
{
    std::vector<unsigned> found;
    const int last = libevdev_event_type_get_max(type);
    for (int code = 0; code <= last; ++code) {
        if (libevdev_has_event_code(device_, type, static_cast<unsigned>(code)))
            found.push_back(static_cast<unsigned>(code));
    }
    return found;
}

// Returns the next event, or nullopt when timeoutMs passes or the device fails; gone_ stays set,
// so every later call returns nullopt at once.
std::optional<EvdevProbe::Event> EvdevProbe::next(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!gone_) {
        input_event event{};
        const int rc = libevdev_next_event(device_, LIBEVDEV_READ_FLAG_NORMAL, &event);
        if (rc == LIBEVDEV_READ_STATUS_SUCCESS)
            return Event{event.type, event.code, event.value};
        if (rc == LIBEVDEV_READ_STATUS_SYNC) {
            // The kernel's buffer overflowed: what it reports now is a summary, not the
            // sequence that was sent, so say so instead of passing it off as events.
            return Event{EV_SYN, SYN_DROPPED, 0};
        }
        // Any result other than success, sync or -EAGAIN ends reading for good.
        if (rc != -EAGAIN) {
            gone_ = true;
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            break;
        pollfd watch{fd_, POLLIN, 0};
        // poll waits only for the time left; an EINTR loops back, which recomputes the remaining
        // time.
        if (poll(&watch, 1, static_cast<int>(left)) < 0 && errno != EINTR)
            break;
    }
    return std::nullopt;
}

// Gives "SYN" for a sync report, +NAME or -NAME for a key press or release with any KEY_ prefix
// removed, and type:code:value for anything else, including key repeats.
std::string describe(const EvdevProbe::Event& event)
{
    if (event.type == EV_SYN && event.code == SYN_REPORT)
        return "SYN";
    if (event.type == EV_KEY && event.value != 2) {
        const char* name = libevdev_event_code_get_name(EV_KEY, event.code);
        std::string key = name ? name : "KEY_?";
        if (key.rfind("KEY_", 0) == 0)
            key.erase(0, 4);
        key.insert(key.begin(), event.value ? '+' : '-');
        return key;
    }
    std::string other = "?";
    for (const int part : {int(event.type), int(event.code), int(event.value)})
        other += std::to_string(part) + ':';
    // The loop leaves a trailing ':' after the value, so "?" plus type 3, code 0 and value 5
    // becomes "?3:0:5".
    other.pop_back();
    return other;
}
