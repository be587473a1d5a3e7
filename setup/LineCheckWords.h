// SPDX-License-Identifier: MIT
#pragma once

#include "serial/LineSettings.h"
#include "serial/LineStatistics.h"

#include <QString>
#include <QStringList>
#include <chrono>

// The line check's figures and verdict as the user reads them, on the terminal and
// in the dialog alike.

QString samplesPerSecondText(const LineFigures& figures);
// Two lower-case hex digits each, "none" before any sample.
QString valuesText(const LineFigures& figures);
QString silenceText(std::chrono::nanoseconds silence);
QString longestSilenceText(const LineFigures& figures);
QString errorCountsText(const LineFigures& figures);
// baud: the rate the line runs, which the firmware must use too.
QString verdictText(const LineFigures& figures, unsigned baud);
// "9600 baud 8N1".
QString lineSettingsText(const LineSettings& settings);

// What --probe prints: the port and its line, one "what: value" line per figure, the
// verdict last.
QStringList lineCheckReport(const QString& device, const LineSettings& settings,
                            const LineFigures& figures);
