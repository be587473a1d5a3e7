// SPDX-License-Identifier: MIT
#include "serial/linux/PosixSerialDevice.h"

#include "base/UniqueFd.h"
#include "serial/linux/FoundLines.h"
#include "serial/linux/KernelTermios.h"
#include "serial/linux/TermiosSettings.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace {

class PosixSerialDevice final : public SerialDevice
{
public:
    ~PosixSerialDevice() override { close(); }

    int open(const std::string& path) override
    {
        close();
        UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        if (!fd)
            return -errno;
        // TIOCEXCL turns away other openers but not root; the advisory lock is what
        // a second copy of this program, or a root-run terminal tool, will meet.
        if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || ioctl(fd.get(), TIOCEXCL) != 0)
            return -errno;
        // What the next program, or the terminal this was started from, expects to
        // find again once we are done.
        if (const int error = readKernelTermios(fd.get(), found_)) {
            ioctl(fd.get(), TIOCNXCL);
            return error;
        }
        fd_ = std::move(fd);
        saved_ = found_;
        foundSlot_ = FoundLines::remember(fd_.get(), found_);
        return 0;
    }

    int setQueueSizes(int input, int output) override
    {
        // Linux sizes tty buffers itself; nothing to ask of it, only to sanity-check.
        return input > 0 && output > 0 ? 0 : -EINVAL;
    }

    int saveLine() override { return readKernelTermios(fd_.get(), saved_); }

    int restoreLine() override { return putBack(saved_); }

    int applyLineSettings(const LineSettings& s) override
    {
        KernelTermios state{};
        if (const int error = readKernelTermios(fd_.get(), state))
            return error;
        termios tio = toTermios(state);
        if (const int error = composeLineSettings(s, tio))
            return error;
        const KernelTermios current = state;
        copyModes(tio, state);
        const unsigned rate = baudRateValue(s.BaudRate, s.CustomBaudRate);
        setBothSpeeds(state, rate, standardSpeed(rate));
        // The time-outs go in the same write: every write makes some drivers program the
        // chip again. A line that already runs all of it is not written at all.
        state.cc[VMIN] = 0;
        state.cc[VTIME] = 0;
        if (state != current) {
            if (const int error = writeKernelTermios(fd_.get(), state))
                return error;
        }

        // The driver answers success when it took any part of the request; only a read
        // back shows whether it took all of it.
        KernelTermios back{};
        if (const int error = readKernelTermios(fd_.get(), back))
            return error;
        if ((back.cflag & kCheckedCflags) != (state.cflag & kCheckedCflags) ||
            (back.iflag & kCheckedIflags) != (state.iflag & kCheckedIflags) ||
            (back.lflag & ICANON) != 0 || back.ispeed != rate || back.ospeed != rate)
            return -EINVAL;
        return 0;
    }

    int applyTimeouts() override
    {
        KernelTermios state{};
        if (const int error = readKernelTermios(fd_.get(), state))
            return error;
        if (state.cc[VMIN] == 0 && state.cc[VTIME] == 0)
            return 0; // the line settings' write took them along
        state.cc[VMIN] = 0;
        state.cc[VTIME] = 0;
        if (const int error = writeKernelTermios(fd_.get(), state))
            return error;
        KernelTermios back{};
        if (const int error = readKernelTermios(fd_.get(), back))
            return error;
        return back.cc[VMIN] == 0 && back.cc[VTIME] == 0 ? 0 : -EINVAL;
    }

    int setLowLatency() override
    {
        serial_struct serial{};
        if (ioctl(fd_.get(), TIOCGSERIAL, &serial) != 0)
            return -errno;
        if (serial.flags & ASYNC_LOW_LATENCY)
            return 0;
        const serial_struct found = serial;
        serial.flags |= ASYNC_LOW_LATENCY;
        if (ioctl(fd_.get(), TIOCSSERIAL, &serial) != 0)
            return -errno;
        foundSerial_ = found;
        serialChanged_ = true;
        FoundLines::rememberSerial(foundSlot_, found);
        return 0;
    }

    int setModemLines(bool dtr, bool rts) override
    {
        int set = 0, clear = 0;
        (dtr ? set : clear) |= TIOCM_DTR;
        (rts ? set : clear) |= TIOCM_RTS;
        if (set && ioctl(fd_.get(), TIOCMBIS, &set) != 0)
            return -errno;
        if (clear && ioctl(fd_.get(), TIOCMBIC, &clear) != 0)
            return -errno;
        return 0;
    }

    int discardInput() override { return tcflush(fd_.get(), TCIFLUSH) == 0 ? 0 : -errno; }

    int purge() override { return tcflush(fd_.get(), TCIOFLUSH) == 0 ? 0 : -errno; }

    long read(char* buffer, std::size_t size) override
    {
        const ssize_t n = ::read(fd_.get(), buffer, size);
        if (n >= 0)
            return static_cast<long>(n);
        if (errno == EAGAIN || errno == EINTR)
            return 0;
        return -static_cast<long>(errno);
    }

    int waitHandle() const override { return fd_.get(); }

    int close() override
    {
        if (!fd_)
            return 0;
        // Each can fail only on a device that went away, which then needs nothing.
        if (serialChanged_)
            ioctl(fd_.get(), TIOCSSERIAL, &foundSerial_);
        serialChanged_ = false;
        putBack(found_);
        // The exclusive flag belongs to the tty, not to this descriptor, and opening set
        // it: clear it, or the next program could not open the port.
        ioctl(fd_.get(), TIOCNXCL);
        FoundLines::forget(foundSlot_);
        foundSlot_ = -1;
        return fd_.reset() == 0 ? 0 : -errno;
    }

private:
    int putBack(const KernelTermios& state)
    {
        if (const int error = writeKernelTermios(fd_.get(), state))
            return error;
        KernelTermios back{};
        if (const int error = readKernelTermios(fd_.get(), back))
            return error;
        return back == state ? 0 : -EIO;
    }

    UniqueFd fd_;
    KernelTermios found_{}; // as the device was when opened
    KernelTermios saved_{}; // before the change being applied
    serial_struct foundSerial_{};
    bool serialChanged_ = false;
    int foundSlot_ = -1; // where a crash or exit() finds found_
};

} // namespace

std::unique_ptr<SerialDevice> makePosixSerialDevice()
{
    return std::make_unique<PosixSerialDevice>();
}
