// SPDX-License-Identifier: MIT
#include "app/ConnectionControl.h"

#include "serial/EComPort.h"
#include "serial/SerialPortList.h"
#include "serial/TComPort.h"
#include "setup/TComSetupFrm.h"

#include <QAbstractButton>
#include <stdexcept>

void toggleConnection(TComPort& porta, QAbstractButton& btConect)
{
    // The text follows Connected() as read after the call, not the request, so it stays Conectar
    // when the port did not open.
    porta.SetConnected(!porta.Connected());
    btConect.setText(porta.Connected() ? QStringLiteral("Desconectar")
                                       : QStringLiteral("Conectar"));
}

void showSerialSetup(TComPort& porta, QWidget* parent, const QString& sysClassTty,
                     const QString& byIdFolder)
{
    QList<SerialPort> ports;
    try {
        // The dialog needs the port list first; an EComPort from listing becomes a runtime_error,
        // and no dialog opens.
        ports = listSerialPorts(sysClassTty, byIdFolder);
    } catch (const EComPort& error) {
        // Reported as a failure to fill the dialog's port list, which is where it
        // stops the dialog from opening.
        throw std::runtime_error("Error reading Combo1.ComProperty: " + std::string(error.what()));
    }
    TComSetupFrm dialog(ports, porta.Port(), porta.Settings(), parent);
    // Only an accepted dialog changes the port; Cancel leaves its settings as they were.
    if (dialog.exec() == QDialog::Accepted)
        dialog.applyTo(porta);
}

void applyPortAndLine(TComPort& porta, const QString& port, const std::optional<LineSettings>& line)
{
    // An empty port keeps the current one, and no line keeps the current settings; every set call
    // happens between BeginUpdate and EndUpdate.
    porta.BeginUpdate();
    if (!port.isEmpty())
        porta.SetPort(port);
    if (line) {
        porta.SetBaudRate(line->BaudRate);
        porta.SetDataBits(line->DataBits);
        porta.SetStopBits(line->StopBits);
        porta.SetParity(line->Parity);
        porta.SetFlowControl(line->FlowControl);
    }
    porta.EndUpdate();
}
