// SPDX-License-Identifier: MIT
#pragma once

class ButtonMapper;
class IndicatorPanel;
class SampleSource;

// Takes the bytes of one receive event and applies the oldest of them through the map
// in force: per button, the indicator colour first and then its key event, in
// button-map order. The bytes between are dropped on purpose so that a backlog never
// delays the pad; but when the batch's last byte differs from its first, it is applied
// as well, as a second sample: a pad that sends only on change (press and release in
// one read) would otherwise be left with a key held until it sends again.
void handleReceivedBytes(SampleSource& source, int count, IndicatorPanel& panel,
                         ButtonMapper& mapper);
