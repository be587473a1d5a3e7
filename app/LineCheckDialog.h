// SPDX-License-Identifier: MIT
#pragma once

#include "serial/LineStatistics.h"
// moc need not read the form; whether uic has written it yet when moc runs
// would otherwise change what moc writes, and so the build's bytes.
#ifndef Q_MOC_RUN
#include "ui_LineCheckDialog.h"
#endif

#include <QDialog>
#include <QTimer>

class TComPort;

// The line check of the open port, live: the figures and verdict of --probe from the
// moment the dialog opens, brought up to date once a second. It watches the port's
// bytes through the port's tap, so the pad picture and the keys get every byte as
// always; closed, it leaves no tap and no timer behind.
class LineCheckDialog : public QDialog, public Ui::LineCheckDialog
{
    Q_OBJECT

public:
    // clock: when bytes arrive and the figures are taken; tests pass their own.
    explicit LineCheckDialog(TComPort& port, QWidget* parent = nullptr,
                             LineStatistics::Clock clock = LineStatistics::steadyNow);
    ~LineCheckDialog() override;

    // Shows the figures as of now; the timer calls it every second.
    void refresh();

private:
    TComPort& port_;
    LineStatistics statistics_;
    QTimer ticks_;
};
