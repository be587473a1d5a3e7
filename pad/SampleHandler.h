// SPDX-License-Identifier: MIT
#pragma once

class IndicatorPanel;
class Keyboard;
class SampleSource;

// Takes the bytes of one receive event and applies the oldest of them: per button,
// the indicator colour first and then its key event, in button-map order. The rest
// of the batch is dropped on purpose so that a backlog never delays the pad.
void handleReceivedBytes(SampleSource& source, int count, IndicatorPanel& panel,
                         Keyboard& keyboard);

// Applies one pad state byte; the part of the above that does not read.
void applySample(unsigned char sample, IndicatorPanel& panel, Keyboard& keyboard);
