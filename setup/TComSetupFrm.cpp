// SPDX-License-Identifier: MIT
#include "setup/TComSetupFrm.h"

#include "serial/PortName.h"
#include "serial/TComPort.h"
#include "ui_TComSetupFrm.h"

#include <QFileInfo>
#include <QKeyEvent>

namespace {

// The node a name leads to through its links; empty when there is none.
QString nodeOf(const QString& portName)
{
    return QFileInfo(devicePath(portName)).canonicalFilePath();
}

bool sameDevice(const QString& a, const QString& b)
{
    if (devicePath(a) == devicePath(b))
        return true;
    const QString node = nodeOf(a);
    return !node.isEmpty() && node == nodeOf(b);
}

} // namespace

TComSetupFrm::TComSetupFrm(const QList<SerialPort>& ports, const QString& currentPort,
                           const LineSettings& current, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TComSetupFrm>()), currentPort_(currentPort)
{
    ui_->setupUi(this);
    for (const SerialPort& port : ports)
        ui_->Combo1->addItem(port.label(), port.path);
    // The port may be named "COM8", by its kernel path or by a stable link; any of
    // them is the same device. The name itself wins over a device it resolves to.
    int portIndex = -1;
    for (int i = 0; i < ports.size() && portIndex < 0; ++i) {
        if (devicePath(ports[i].path) == devicePath(currentPort))
            portIndex = i;
    }
    for (int i = 0; i < ports.size() && portIndex < 0; ++i) {
        if (sameDevice(ports[i].path, currentPort))
            portIndex = i;
    }
    ui_->Combo1->setCurrentIndex(portIndex);
    ui_->Combo2->setCurrentIndex(static_cast<int>(current.BaudRate));
    ui_->Combo3->setCurrentIndex(static_cast<int>(current.DataBits));
    ui_->Combo4->setCurrentIndex(static_cast<int>(current.StopBits));
    ui_->Combo5->setCurrentIndex(static_cast<int>(current.Parity));
    ui_->Combo6->setCurrentIndex(flowControlChoice(current.FlowControl));
}

TComSetupFrm::~TComSetupFrm() = default;

void TComSetupFrm::keyPressEvent(QKeyEvent* event)
{
    // Only "Cancel" and the close box cancel: an Escape meant for a list that has
    // just closed must not throw the user's choices away.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

QString TComSetupFrm::chosenPort() const
{
    const QString chosen = ui_->Combo1->currentData().toString();
    // Reopening the same device under another name would only reset the user's board.
    if (chosen.isEmpty() || sameDevice(chosen, currentPort_))
        return {};
    return chosen;
}

void TComSetupFrm::applyTo(TComPort& port) const
{
    port.BeginUpdate();
    const QString chosen = chosenPort();
    if (!chosen.isEmpty())
        port.SetPort(chosen);
    port.SetBaudRate(static_cast<TBaudRate>(ui_->Combo2->currentIndex()));
    port.SetDataBits(static_cast<TDataBits>(ui_->Combo3->currentIndex()));
    port.SetStopBits(static_cast<TStopBits>(ui_->Combo4->currentIndex()));
    port.SetParity(static_cast<TParityBits>(ui_->Combo5->currentIndex()));
    port.SetFlowControl(flowControlFor(ui_->Combo6->currentIndex(), port.Settings().FlowControl));
    port.EndUpdate();
}
