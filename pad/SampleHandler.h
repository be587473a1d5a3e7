#pragma once

#include "pad/ButtonMap.h"

#include <string>

// Where the handler shows a button's state; the main window implements it.
class IndicatorPanel
{
public:
    virtual void setIndicatorColor(Indicator indicator, TColor color) = 0;

protected:
    ~IndicatorPanel() = default;
};

// Where the handler takes its bytes from; the serial component implements it.
class SampleSource
{
public:
    // Reads at most count bytes that are already queued, in arrival order, without
    // waiting. Throws on a read failure.
    virtual int ReadStr(std::string& Str, int Count) = 0;

protected:
    ~SampleSource() = default;
};

// Takes the bytes of one receive event and applies the oldest of them: per button,
// the indicator colour first and then its key event, in button-map order. The rest
// of the batch is dropped on purpose so that a backlog never delays the pad.
void handleReceivedBytes(SampleSource& source, int count, IndicatorPanel& panel);

// Applies one pad state byte; the part of the above that does not read.
void applySample(unsigned char sample, IndicatorPanel& panel);
