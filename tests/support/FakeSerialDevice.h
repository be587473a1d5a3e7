// SPDX-License-Identifier: MIT
#pragma once

#include "serial/SerialDevice.h"

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// A serial device in memory. Bytes fed in are announced on a socket, which is what
// the port's watch waits on; any call can be told to refuse with an errno. It keeps
// a line state of its own, which closing puts back as opening found it, as a tty
// does.
class FakeSerialDevice final : public SerialDevice
{
public:
    FakeSerialDevice();
    ~FakeSerialDevice() override;

    // Shared state stays valid after the port takes ownership of the device.
    struct Script
    {
        std::mutex mutex;
        std::map<std::string, int> refuse; // call name -> errno
        // Opening also opens and closes the path for real, as a tty's open and close
        // would show to a watch on it.
        bool touchTheNode = false;
        std::vector<std::string> calls;
        std::deque<char> queued;
        std::vector<LineSettings> applied;
        // The device's own state, as a tty's termios and serial flags.
        struct Line
        {
            LineSettings settings{TBaudRate::br1200, 1200, dbSeven, sbTwoStopBits, prEven, {}};
            bool immediateReads = false;
            bool lowLatency = false;
            bool operator==(const Line&) const = default;
        } line;
        // A refused applyLineSettings or applyTimeouts has changed the line all the
        // same, as a driver that took part of a request.
        bool refusalsTakePart = false;
        std::string openedPath;
        int readCalls = 0;
    };
    Script& script() { return *script_; }
    std::shared_ptr<Script> shared() { return script_; }

    // Thread-safe: bytes arrive as from the line.
    void feed(const std::string& bytes);
    // The device goes away: the event thread sees a hang-up.
    void hangUp();

    int open(const std::string& path) override;
    int setQueueSizes(int input, int output) override;
    int saveLine() override;
    int restoreLine() override;
    int applyLineSettings(const LineSettings& settings) override;
    int applyTimeouts() override;
    int setLowLatency() override;
    int setModemLines(bool dtr, bool rts) override;
    int discardInput() override;
    int purge() override;
    long read(char* buffer, std::size_t size) override;
    int waitHandle() const override;
    int close() override;

private:
    int call(const char* name);

    bool open_ = false;
    Script::Line found_;
    Script::Line saved_;

    std::shared_ptr<Script> script_ = std::make_shared<Script>();
    int waitEnd_ = -1;
    int feedEnd_ = -1;
};
