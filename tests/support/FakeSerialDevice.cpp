// SPDX-License-Identifier: MIT
#include "FakeSerialDevice.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

// The constructor makes a nonblocking socket pair. feed writes ticks on one end, and waitHandle
// hands out the other end for a watch to wait on. If socketpair fails, both ends stay -1.
FakeSerialDevice::FakeSerialDevice()
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) == 0) {
        waitEnd_ = ends[0];
        feedEnd_ = ends[1];
    }
}

FakeSerialDevice::~FakeSerialDevice()
{
    if (waitEnd_ >= 0)
        ::close(waitEnd_);
    if (feedEnd_ >= 0)
        ::close(feedEnd_);
}

// Every call is logged by name, in order. It then returns the scripted errno, or 0 if none is set;
// for example, refuse["open"] = EACCES makes open log itself and return EACCES.
int FakeSerialDevice::call(const char* name)
{
    std::lock_guard<std::mutex> lock(script_->mutex);
    script_->calls.emplace_back(name);
    const auto it = script_->refuse.find(name);
    return it == script_->refuse.end() ? 0 : it->second;
}

void FakeSerialDevice::feed(const std::string& bytes)
{
    {
        std::lock_guard<std::mutex> lock(script_->mutex);
        script_->queued.insert(script_->queued.end(), bytes.begin(), bytes.end());
    }
    // Each feed writes one tick, however many bytes it queued; read drains all pending ticks at
    // once.
    const char tick = 1;
    [[maybe_unused]] const ssize_t n = ::write(feedEnd_, &tick, 1);
}

// After both directions of the feed end are shut down, reads on the wait end see end of file.
void FakeSerialDevice::hangUp()
{
    ::shutdown(feedEnd_, SHUT_RDWR);
}

int FakeSerialDevice::open(const std::string& path)
{
    // The real path is opened and closed before the scripted result is applied, so a watch on the
    // node sees it even when open is refused.
    if (script_->touchTheNode) {
        const int node = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (node >= 0)
            ::close(node);
    }
    // A refused open leaves open_ false, so a later close puts nothing back.
    if (const int error = call("open"))
        return error;
    std::lock_guard<std::mutex> lock(script_->mutex);
    script_->openedPath = path;
    open_ = true;
    // found_ is the line that close restores. saved_ starts out equal to it, so restoreLine
    // without an earlier saveLine changes nothing.
    found_ = script_->line;
    saved_ = script_->line;
    return 0;
}

int FakeSerialDevice::setQueueSizes(int, int)
{
    return call("setQueueSizes");
}

int FakeSerialDevice::saveLine()
{
    if (const int error = call("saveLine"))
        return error;
    std::lock_guard<std::mutex> lock(script_->mutex);
    // Only settings and immediateReads are saved and restored; lowLatency is not.
    saved_.settings = script_->line.settings;
    saved_.immediateReads = script_->line.immediateReads;
    return 0;
}

int FakeSerialDevice::restoreLine()
{
    if (const int error = call("restoreLine"))
        return error;
    std::lock_guard<std::mutex> lock(script_->mutex);
    script_->line.settings = saved_.settings;
    script_->line.immediateReads = saved_.immediateReads;
    return 0;
}

int FakeSerialDevice::applyLineSettings(const LineSettings& settings)
{
    const int error = call("applyLineSettings");
    std::lock_guard<std::mutex> lock(script_->mutex);
    // With refusalsTakePart set, a refused call still changes the line, but applied records only
    // accepted settings.
    if (error == 0 || script_->refusalsTakePart)
        script_->line.settings = settings;
    if (error == 0)
        script_->applied.push_back(settings);
    return error;
}

int FakeSerialDevice::applyTimeouts()
{
    const int error = call("applyTimeouts");
    std::lock_guard<std::mutex> lock(script_->mutex);
    if (error == 0 || script_->refusalsTakePart)
        script_->line.immediateReads = true;
    return error;
}

int FakeSerialDevice::setLowLatency()
{
    if (const int error = call("setLowLatency"))
        return error;
    std::lock_guard<std::mutex> lock(script_->mutex);
    script_->line.lowLatency = true;
    return 0;
}

int FakeSerialDevice::setModemLines(bool, bool)
{
    return call("setModemLines");
}

int FakeSerialDevice::discardInput()
{
    return call("discardInput");
}

int FakeSerialDevice::purge()
{
    if (const int error = call("purge"))
        return error;
    std::lock_guard<std::mutex> lock(script_->mutex);
    script_->queued.clear();
    return 0;
}

long FakeSerialDevice::read(char* buffer, std::size_t size)
{
    std::lock_guard<std::mutex> lock(script_->mutex);
    ++script_->readCalls;
    // A refused read returns the negative errno. It counts in readCalls but not in calls.
    const auto it = script_->refuse.find("read");
    if (it != script_->refuse.end())
        return -it->second;
    std::size_t n = 0;
    while (n < size && !script_->queued.empty()) {
        buffer[n++] = script_->queued.front();
        script_->queued.pop_front();
    }
    char sink[64];
    // Every tick is drained, even when size left bytes queued, so those bytes do not wake the wait
    // end again until the next feed.
    while (::read(waitEnd_, sink, sizeof sink) > 0) {
    }
    return static_cast<long>(n);
}

int FakeSerialDevice::waitHandle() const
{
    return waitEnd_;
}

int FakeSerialDevice::close()
{
    const int error = call("close");
    std::lock_guard<std::mutex> lock(script_->mutex);
    // The found line is restored whenever open had succeeded, even if close itself is refused.
    // Clearing open_ keeps a second close from restoring again.
    if (open_)
        script_->line = found_;
    open_ = false;
    return error;
}
