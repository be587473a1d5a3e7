// SPDX-License-Identifier: MIT
#include "app/LineCheckDialog.h"

#include "serial/PortName.h"
#include "serial/TComPort.h"
#include "setup/LineCheckWords.h"

LineCheckDialog::LineCheckDialog(TComPort& port, QWidget* parent, LineStatistics::Clock clock)
    : QDialog(parent), port_(port), statistics_(std::move(clock))
{
    setupUi(this);
    // The error counts at opening are the starting point; each refresh hands in the port's counts
    // as they are then.
    statistics_.start(port_.errorCounts());
    // The port feeds each arrival to statistics_, a member of this dialog, so the destructor must
    // clear the tap before statistics_ is gone.
    port_.setArrivalTap(&statistics_);
    // The dialog's own timer: it lives and dies with the dialog, so a closed check
    // wakes nothing.
    ticks_.setInterval(1000);
    connect(&ticks_, &QTimer::timeout, this, &LineCheckDialog::refresh);
    ticks_.start();
    // The fields are filled at once instead of staying empty until the first tick a second later.
    refresh();
}

LineCheckDialog::~LineCheckDialog()
{
    port_.setArrivalTap(nullptr);
}

void LineCheckDialog::refresh()
{
    // Settings are read on every tick, so a line changed while the dialog is open shows on the
    // next refresh.
    const LineSettings& settings = port_.Settings();
    const LineFigures figures = statistics_.figures(port_.errorCounts());
    portValue->setText(QStringLiteral("%1, %2").arg(portNameForDisplay(devicePath(port_.Port())),
                                                    lineSettingsText(settings)));
    rateValue->setText(samplesPerSecondText(figures));
    valuesValue->setText(valuesText(figures));
    longestValue->setText(longestSilenceText(figures));
    openingValue->setText(silenceText(figures.openingSilence));
    errorsValue->setText(errorCountsText(figures));
    // The verdict weighs the figures against the baud rate in force, which settings hold as a
    // preset or a custom rate.
    verdictValue->setText(
        verdictText(figures, baudRateValue(settings.BaudRate, settings.CustomBaudRate)));
}
