// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

enum TBaudRate : std::uint8_t
{
    brCustom,
    br110,
    br300,
    br600,
    br1200,
    br2400,
    br4800,
    br9600,
    br14400,
    br19200,
    br38400,
    br56000,
    br57600,
    br115200,
    br128000,
    br256000,
};

enum TDataBits : std::uint8_t
{
    dbFive,
    dbSix,
    dbSeven,
    dbEight,
};

enum TStopBits : std::uint8_t
{
    sbOneStopBit,
    sbOne5StopBits,
    sbTwoStopBits,
};

enum TParityBits : std::uint8_t
{
    prNone,
    prOdd,
    prEven,
    prMark,
    prSpace,
};

enum TDTRFlowControl : std::uint8_t
{
    dtrDisable,
    dtrEnable,
    dtrHandshake,
};

enum TRTSFlowControl : std::uint8_t
{
    rtsDisable,
    rtsEnable,
    rtsHandshake,
    rtsToggle,
};

struct FlowControlSettings
{
    bool OutCTSFlow = false;
    bool OutDSRFlow = false;
    TDTRFlowControl ControlDTR = dtrDisable;
    TRTSFlowControl ControlRTS = rtsDisable;
    bool XonXoffOut = false;
    bool XonXoffIn = false;
    char XonChar = 0x11;
    char XoffChar = 0x13;

    bool operator==(const FlowControlSettings&) const = default;
};

// The line as the pad expects it: 9600 8N1, no flow control, unless the user
// changes it in the setup dialog for the rest of the run.
struct LineSettings
{
    TBaudRate BaudRate = br9600;
    unsigned CustomBaudRate = 9600;
    TDataBits DataBits = dbEight;
    TStopBits StopBits = sbOneStopBit;
    TParityBits Parity = prNone;
    FlowControlSettings FlowControl;

    bool operator==(const LineSettings&) const = default;
};

// Bits per second of a rate choice; "Custom" runs at customRate. Defined here because
// the device below the engine converts with it too, and sees only this header.
constexpr unsigned baudRateValue(TBaudRate rate, unsigned customRate)
{
    switch (rate) {
    case brCustom:
        return customRate;
    case br110:
        return 110;
    case br300:
        return 300;
    case br600:
        return 600;
    case br1200:
        return 1200;
    case br2400:
        return 2400;
    case br4800:
        return 4800;
    case br9600:
        return 9600;
    case br14400:
        return 14400;
    case br19200:
        return 19200;
    case br38400:
        return 38400;
    case br56000:
        return 56000;
    case br57600:
        return 57600;
    case br115200:
        return 115200;
    case br128000:
        return 128000;
    case br256000:
        return 256000;
    }
    return customRate;
}

// Receive and transmit queue sizes asked of the driver, in bytes.
inline constexpr int kInputQueueSize = 1024;
inline constexpr int kOutputQueueSize = 1024;
