// SPDX-License-Identifier: MIT
#pragma once

#include "pad/IndicatorPanel.h"
// moc need not read the form; whether uic has written it yet when moc runs
// would otherwise change what moc writes, and so the build's bytes.
#ifndef Q_MOC_RUN
#include "ui_Unit1.h"
#endif

#include <QWidget>
#include <memory>

class ButtonMapper;
class TComPort;
class SerialDevice;

// The main window: the pad picture, the two buttons and the serial port that feeds
// them. Its three handlers connect, set up the line and apply the samples; the menus
// and dialogs beside it belong to the window but not to this class.
class TForm1 : public QWidget, public Ui::TForm1, private IndicatorPanel
{
    Q_OBJECT

public:
    // mapper turns the pad's samples into key events and outlives the window; tests
    // pass a device of their own for the serial port.
    explicit TForm1(ButtonMapper& mapper, std::unique_ptr<SerialDevice> device = {},
                    QWidget* parent = nullptr);
    ~TForm1() override;

    TComPort* porta = nullptr;

    // Where the setup dialog looks for serial devices and their stable names.
    QString sysClassTty = QStringLiteral("/sys/class/tty");
    QString serialById = QStringLiteral("/dev/serial/by-id");
    // Captions the error boxes: derived from the program file's name.
    QString applicationTitle;

    TShape* indicator(Indicator which) const;

public slots:
    void btConectClick();
    void btConfigClick();

signals:
    // The port, or whether it is open, may have changed: what the caption says.
    void connectionChanged();

public:
    void portaRxChar(QObject* Sender, int Count);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setIndicatorColor(Indicator which, TColor color) override;
    void startSampling();
    // Lets go of every key the pad holds down, when no more samples will come.
    void releaseKeys();
    void placeAtDesktopCentre();

    ButtonMapper& mapper_;
};
