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

// Bits per second of a rate choice; "Custom" runs at customRate.
unsigned baudRateValue(TBaudRate rate, unsigned customRate);

// Receive and transmit queue sizes asked of the driver, in bytes.
inline constexpr int kInputQueueSize = 1024;
inline constexpr int kOutputQueueSize = 1024;
