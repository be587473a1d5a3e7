// SPDX-License-Identifier: MIT
#include "serial/linux/TermiosSettings.h"

#include <algorithm>
#include <cerrno>
#include <iterator>

// These indexes are also used on KernelTermios::cc through copyModes, so each must fall inside the
// kernel's control characters.
static_assert(VMIN < kKernelControlChars && VTIME < kKernelControlChars &&
              VSTART < kKernelControlChars && VSTOP < kKernelControlChars);

namespace {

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
    // Reached only for a value outside the enumeration, which then falls back to 8 data bits.
    return CS8;
}

} // namespace

// Only these twelve rates have a constant; any other, 28800 for example, gives B0, which
// setBothSpeeds takes as a request for an arbitrary rate.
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

int composeLineSettings(const LineSettings& s, termios& tio)
{
    // Raw binary: every byte as sent, zero bytes and parity errors included.
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF | IXANY | INPCK | IUCLC | IMAXBEL);
    // With OPOST off, every byte goes out unchanged, with no newline translation.
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // Clearing every checked flag first gives the choices below a known base, whatever the device
    // held before, such as an earlier 2 stop bits or parity.
    tio.c_cflag &= ~static_cast<tcflag_t>(kCheckedCflags);
    // CLOCAL makes the line ignore carrier detect, and CREAD turns the receiver on.
    tio.c_cflag |= CLOCAL | CREAD | characterSize(s.DataBits);

    switch (s.StopBits) {
    case sbOneStopBit:
        break;
    case sbOne5StopBits:
        // A UART sends 1.5 stop bits only as the long form of 5-bit characters.
        if (s.DataBits != dbFive)
            return -EINVAL;
        // CSTOPB with CS5 is what gives 1.5 stop bits.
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
        tio.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case prSpace:
        tio.c_cflag |= PARENB | CMSPAR;
        break;
    }

    const FlowControlSettings& f = s.FlowControl;
    if (f.OutDSRFlow || f.ControlDTR == dtrHandshake || f.ControlRTS == rtsToggle)
        return -EINVAL; // the Linux tty layer has no such handshakes
    // CRTSCTS covers both directions, so asking for either CTS output flow or RTS handshaking
    // turns on both.
    if (f.OutCTSFlow || f.ControlRTS == rtsHandshake)
        tio.c_cflag |= CRTSCTS;
    if (f.XonXoffOut)
        tio.c_iflag |= IXON;
    if (f.XonXoffIn)
        tio.c_iflag |= IXOFF;
    // The start and stop characters are written even when software flow control is off; they then
    // have no effect.
    tio.c_cc[VSTART] = static_cast<cc_t>(f.XonChar);
    tio.c_cc[VSTOP] = static_cast<cc_t>(f.XoffChar);
    return 0;
}

termios toTermios(const KernelTermios& state)
{
    // Value-initialised so the fields that only <termios.h> has, its speeds among them, start at
    // zero rather than undefined.
    termios tio{};
    tio.c_iflag = state.iflag;
    tio.c_oflag = state.oflag;
    tio.c_cflag = state.cflag;
    tio.c_lflag = state.lflag;
    tio.c_line = state.line;
    std::copy(std::begin(state.cc), std::end(state.cc), tio.c_cc);
    return tio;
}

void copyModes(const termios& tio, KernelTermios& state)
{
    state.iflag = tio.c_iflag;
    state.oflag = tio.c_oflag;
    state.cflag = tio.c_cflag;
    state.lflag = tio.c_lflag;
    state.line = tio.c_line;
    // Copies only the kernel's control characters; if the <termios.h> array is longer, its extra
    // entries are dropped.
    std::copy(tio.c_cc, tio.c_cc + kKernelControlChars, state.cc);
}
