// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// Where the sample handler takes its bytes from; the serial port implements it.
class SampleSource
{
public:
    // Reads at most count bytes that are already queued, in arrival order, without
    // waiting. Throws on a read failure.
    virtual int ReadStr(std::string& Str, int Count) = 0;

protected:
    ~SampleSource() = default;
};
