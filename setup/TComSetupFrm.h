// SPDX-License-Identifier: MIT
#pragma once

#include "profile/FlowControlChoice.h"
#include "serial/LineSettings.h"
#include "serial/SerialPortList.h"

#include <QDialog>
#include <QString>
#include <memory>

namespace Ui {
class TComSetupFrm;
}
class TComPort;

// The serial setup dialog: six fixed lists that open on the port's current values.
// Only "OK" changes anything, and then as one batch.
class TComSetupFrm : public QDialog
{
    Q_OBJECT

public:
    TComSetupFrm(const QList<SerialPort>& ports, const QString& currentPort,
                 const LineSettings& current, QWidget* parent = nullptr);
    ~TComSetupFrm() override;

    // Writes the choices into port: port name first, then baud rate, data bits,
    // stop bits, parity and flow control, as one batch.
    void applyTo(TComPort& port) const;

    // The port path "OK" would set; empty when the current port stays, also when the
    // choice is another name for the same device.
    QString chosenPort() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<Ui::TComSetupFrm> ui_;
    QString currentPort_;
};
