// SPDX-License-Identifier: MIT
#pragma once

#include "serial/LineSettings.h"

#include <cstddef>
#include <string>

// The operating-system side of a serial port, one call for each thing done in
// opening, using and closing it. Every call returns 0 (read: the count) or -errno, as
// the kernel does, so the engine decides what is an error; tests swap in a fake to
// reach refusals a tty cannot produce on demand.
class SerialDevice
{
public:
    virtual ~SerialDevice() = default;

    // Opens path for reading and writing, held exclusively against other programs,
    // and remembers the terminal state and serial flags the device had, for close.
    virtual int open(const std::string& path) = 0;
    virtual int setQueueSizes(int input, int output) = 0;
    // Remembers the line's whole terminal state, both speeds included, so that a
    // change the driver refuses halfway can be undone.
    virtual int saveLine() = 0;
    // Puts the state saveLine remembered back and checks that the driver took it.
    virtual int restoreLine() = 0;
    // Applies the line settings in raw binary mode and checks that the driver took
    // every one of them. A refusal may leave part of them in place: restoreLine.
    virtual int applyLineSettings(const LineSettings& settings) = 0;
    // Makes every read return at once with what is queued.
    virtual int applyTimeouts() = 0;
    // Asks the driver to hand received bytes on at once instead of gathering them
    // for a while (USB-serial chips wait up to 16 ms). Drivers without the setting
    // (a pseudo-terminal, CDC-ACM boards) refuse, which callers may ignore.
    virtual int setLowLatency() = 0;
    // Sets DTR and RTS as asked; devices without modem lines refuse, which callers
    // may ignore.
    virtual int setModemLines(bool dtr, bool rts) = 0;
    // Drops what the device received before the port was opened.
    virtual int discardInput() = 0;
    // Abandons everything queued in both directions.
    virtual int purge() = 0;
    // 0 when none are queued.
    virtual long read(char* buffer, std::size_t size) = 0;
    // A descriptor that polls readable while bytes are queued and reports hang-up when
    // the device goes away.
    virtual int waitHandle() const = 0;
    // Puts back the terminal state and serial flags found on opening, then closes; a
    // device that went away is closed all the same.
    virtual int close() = 0;
};
