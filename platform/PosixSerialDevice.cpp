/*
 * Implements SerialDevice on a POSIX tty. open takes the port for this process alone.
 * applyLineSettings makes the port a raw byte line with the requested framing, handshakes and
 * speed, then reads the settings back to confirm them, and applyTimeouts makes reads return at
 * once. Each method reports failure as an errno value instead of throwing; read returns a negated
 * errno and counts a would-block or interrupted read as zero bytes. The object owns one
 * descriptor, closed on destruction or before a new open.
 */
#include "platform/CustomBaudRate.h"
#include "platform/SerialDevice.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Rates without a B constant give B0. applyLineSettings takes B0 as the signal to set the rate
// through setArbitraryBaudRate.
speed_t standardSpeed(unsigned rate)
{
    switch (rate) {
    case 110:
        return B110;
    case 300:
        return B300;
    case 600:
        return B600;
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    default:
        return B0;
    }
}

tcflag_t characterSize(TDataBits bits)
{
    switch (bits) {
    case dbFive:
        return CS5;
    case dbSix:
        return CS6;
    case dbSeven:
        return CS7;
    case dbEight:
        return CS8;
    }
    // Reached only for a value outside the enum; it falls back to eight bits.
    return CS8;
}

// The control and input bits that are set here and read back to check. Bits outside these masks
// are not compared.
constexpr tcflag_t kCheckedCflags = CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS;
constexpr tcflag_t kCheckedIflags = IXON | IXOFF;

class PosixSerialDevice final : public SerialDevice
{
public:
    ~PosixSerialDevice() override { close(); }

    int open(const std::string& path) override
    {
        close();
        // O_NONBLOCK keeps open and read from waiting. O_NOCTTY stops the port from becoming the
        // controlling terminal.
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return errno;
        // TIOCEXCL turns away other openers but not root; the advisory lock is what
        // a second copy of this program, or a root-run terminal tool, will meet.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0) {
            // errno is saved before close can change it.
            const int error = errno;
            ::close(fd);
            return error;
        }
        fd_ = fd;
        return 0;
    }

    int setQueueSizes(int input, int output) override
    {
        // Linux sizes tty buffers itself; nothing to ask of it, only to sanity-check.
        return input > 0 && output > 0 ? 0 : EINVAL;
    }

    int applyLineSettings(const LineSettings& s) override
    {
        termios tio{};
        if (tcgetattr(fd_, &tio) != 0)
            return errno;

        // Raw binary: every byte as sent, zero bytes and parity errors included.
        tio.c_iflag &=
            ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                   IXON | IXOFF | IXANY | INPCK | IUCLC | IMAXBEL);
        tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        // Every checked bit is cleared first, so a setting the request leaves out is off rather
        // than kept from the port's previous state.
        tio.c_cflag &= ~static_cast<tcflag_t>(kCheckedCflags);
        // CLOCAL ignores the modem control lines; CREAD turns on the receiver.
        tio.c_cflag |= CLOCAL | CREAD | characterSize(s.DataBits);

        switch (s.StopBits) {
        case sbOneStopBit:
            break;
        case sbOne5StopBits:
            // A UART sends 1.5 stop bits only as the long form of 5-bit characters.
            if (s.DataBits != dbFive)
                return EINVAL;
            tio.c_cflag |= CSTOPB;
            break;
        case sbTwoStopBits:
            tio.c_cflag |= CSTOPB;
            break;
        }

        switch (s.Parity) {
        case prNone:
            break;
        case prOdd:
            tio.c_cflag |= PARENB | PARODD;
            break;
        case prEven:
            tio.c_cflag |= PARENB;
            break;
        case prMark:
            // With CMSPAR, PARODD selects mark parity and its absence selects space parity.
            tio.c_cflag |= PARENB | CMSPAR | PARODD;
            break;
        case prSpace:
            tio.c_cflag |= PARENB | CMSPAR;
            break;
        }

        const FlowControlSettings& f = s.FlowControl;
        if (f.OutDSRFlow || f.ControlDTR == dtrHandshake || f.ControlRTS == rtsToggle)
            return EINVAL; // the Linux tty layer has no such handshakes
        if (f.OutCTSFlow || f.ControlRTS == rtsHandshake)
            tio.c_cflag |= CRTSCTS;
        if (f.XonXoffOut)
            tio.c_iflag |= IXON;
        if (f.XonXoffIn)
            tio.c_iflag |= IXOFF;
        // The start and stop characters are stored even when XON/XOFF is off.
        tio.c_cc[VSTART] = static_cast<cc_t>(f.XonChar);
        tio.c_cc[VSTOP] = static_cast<cc_t>(f.XoffChar);

        const unsigned rate = baudRateValue(s.BaudRate, s.CustomBaudRate);
        const speed_t speed = standardSpeed(rate);
        // Standard rates go into the termios. Other rates are set only after tcsetattr has applied
        // the rest.
        if (speed != B0) {
            cfsetispeed(&tio, speed);
            cfsetospeed(&tio, speed);
        }
        if (tcsetattr(fd_, TCSANOW, &tio) != 0)
            return errno;
        if (speed == B0) {
            if (const int error = setArbitraryBaudRate(fd_, rate))
                return error;
        }

        // tcsetattr succeeds when the driver took any part of the request; only a read
        // back shows whether it took all of it.
        termios back{};
        if (tcgetattr(fd_, &back) != 0)
            return errno;
        // ICANON set on read back means the line is not raw.
        if ((back.c_cflag & kCheckedCflags) != (tio.c_cflag & kCheckedCflags) ||
            (back.c_iflag & kCheckedIflags) != (tio.c_iflag & kCheckedIflags) ||
            (back.c_lflag & ICANON) != 0)
            return EINVAL;
        // The rate is read back for standard rates too, so every rate is checked the same way.
        unsigned actual = 0;
        if (const int error = readArbitraryBaudRate(fd_, actual))
            return error;
        if (actual != rate)
            return EINVAL;
        return 0;
    }

    int applyTimeouts() override
    {
        termios tio{};
        if (tcgetattr(fd_, &tio) != 0)
            return errno;
        // With VMIN and VTIME both zero, a read returns at once with whatever is queued, possibly
        // nothing.
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        if (tcsetattr(fd_, TCSANOW, &tio) != 0)
            return errno;
        termios back{};
        if (tcgetattr(fd_, &back) != 0)
            return errno;
        return back.c_cc[VMIN] == 0 && back.c_cc[VTIME] == 0 ? 0 : EINVAL;
    }

    int setModemLines(bool dtr, bool rts) override
    {
        // Each line lands in exactly one of the two masks, and an empty mask skips its ioctl.
        int set = 0, clear = 0;
        (dtr ? set : clear) |= TIOCM_DTR;
        (rts ? set : clear) |= TIOCM_RTS;
        if (set && ioctl(fd_, TIOCMBIS, &set) != 0)
            return errno;
        if (clear && ioctl(fd_, TIOCMBIC, &clear) != 0)
            return errno;
        return 0;
    }

    // Drops received bytes not yet read; purge drops pending output as well.
    int discardInput() override { return tcflush(fd_, TCIFLUSH) == 0 ? 0 : errno; }

    int purge() override { return tcflush(fd_, TCIOFLUSH) == 0 ? 0 : errno; }

    int bytesQueued(int& count) override
    {
        count = 0;
        return ioctl(fd_, FIONREAD, &count) == 0 ? 0 : errno;
    }

    long read(char* buffer, std::size_t size) override
    {
        const ssize_t n = ::read(fd_, buffer, size);
        if (n >= 0)
            return static_cast<long>(n);
        // EAGAIN and EINTR return 0, the same as an empty read.
        if (errno == EAGAIN || errno == EINTR)
            return 0;
        return -static_cast<long>(errno);
    }

    int waitHandle() const override { return fd_; }

    int close() override
    {
        if (fd_ < 0)
            return 0;
        // The exclusive flag belongs to the tty, not to this descriptor: leave it as
        // found for the next program.
        ioctl(fd_, TIOCNXCL);
        // fd_ is reset even when close fails, so a later close or the destructor does nothing.
        const int result = ::close(fd_) == 0 ? 0 : errno;
        fd_ = -1;
        return result;
    }

private:
    int fd_ = -1;
};

} // namespace

std::unique_ptr<SerialDevice> makePosixSerialDevice()
{
    return std::make_unique<PosixSerialDevice>();
}
