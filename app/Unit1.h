#pragma once

#include "pad/SampleHandler.h"
#include "ui_Unit1.h"

#include <QWidget>

class TComPort;
class SerialDevice;

// The main window: the pad picture, the two buttons and the serial port that feeds
// them. All of the program's behaviour lives in its three handlers.
class TForm1 : public QWidget, public Ui::TForm1, private IndicatorPanel
{
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    // Tests pass a device of their own for the serial port.
    TForm1(std::unique_ptr<SerialDevice> device, QWidget* parent = nullptr);
    ~TForm1() override;

    TComPort* porta = nullptr;

    // Where the setup dialog looks for serial devices.
    QString sysClassTty = QStringLiteral("/sys/class/tty");

    TShape* indicator(Indicator which) const;

public slots:
    void btConectClick();
    void btConfigClick();

public:
    void portaRxChar(QObject* Sender, int Count);

private:
    void setIndicatorColor(Indicator which, TColor color) override;
    void placeAtDesktopCentre();
};
