// SPDX-License-Identifier: MIT
#include "serial/TComSetupFrm.h"

#include "serial/PortName.h"
#include "serial/TComPort.h"
#include "ui_TComSetupFrm.h"

#include <QKeyEvent>

namespace {

// Indexes of the flow-control list, Combo6, in its order: flowControlChoice returns one of them
// and flowControlFor takes one.
enum FlowChoice
{
    kHardware,
    kSoftware,
    kNone,
    kCustom,
};

} // namespace

// Starts from current, so fields that no choice sets survive. kCustom or any other index returns
// current unchanged, DTR included. Example: kHardware on a line with DTR enabled gives RTS
// handshake, CTS flow, both XON/XOFF flags off and DTR disabled.
FlowControlSettings flowControlFor(int choice, const FlowControlSettings& current)
{
    FlowControlSettings flow = current;
    switch (choice) {
    case kHardware:
        flow.ControlRTS = rtsHandshake;
        flow.OutCTSFlow = true;
        flow.XonXoffIn = flow.XonXoffOut = false;
        break;
    case kSoftware:
        flow.ControlRTS = rtsDisable;
        flow.OutCTSFlow = false;
        flow.XonXoffIn = flow.XonXoffOut = true;
        break;
    case kNone:
        flow.ControlRTS = rtsDisable;
        flow.OutCTSFlow = false;
        flow.XonXoffIn = flow.XonXoffOut = false;
        break;
    default:
        return current;
    }
    // The pad's board must not be reset or signalled through DTR, whatever the choice.
    flow.ControlDTR = dtrDisable;
    return flow;
}

// Reads only the RTS handshake, CTS flow and the two XON/XOFF flags; DTR and the other fields play
// no part. Any other mix, such as CTS flow together with XON/XOFF, is kCustom, which leaves the
// line's flow as it is when the dialog is confirmed.
int flowControlChoice(const FlowControlSettings& flow)
{
    const bool rts = flow.ControlRTS == rtsHandshake;
    const bool cts = flow.OutCTSFlow;
    const bool xin = flow.XonXoffIn;
    const bool xout = flow.XonXoffOut;
    if (rts && cts && !xin && !xout)
        return kHardware;
    if (!rts && !cts && xin && xout)
        return kSoftware;
    if (!rts && !cts && !xin && !xout)
        return kNone;
    return kCustom;
}

TComSetupFrm::TComSetupFrm(const QStringList& ports, const QString& currentPort,
                           const LineSettings& current, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TComSetupFrm>()), currentPort_(currentPort)
{
    ui_->setupUi(this);
    ui_->Combo1->addItems(ports);
    // The port may be named "COM8" or by its path; either way it is the same device.
    int portIndex = ports.indexOf(currentPort);
    // Neither match leaves the index at -1, so the list opens with nothing selected and chosenPort
    // then keeps the current port.
    if (portIndex < 0)
        portIndex = ports.indexOf(devicePath(currentPort));
    ui_->Combo1->setCurrentIndex(portIndex);
    // Each list's index is the enum value itself, here and in applyTo, so the lists must stay in
    // the enums' order.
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
    const QString chosen = ui_->Combo1->currentText();
    // Empty means keep the port: either nothing is chosen, or it is the same device under another
    // name, which SetPort would otherwise treat as a change and reopen.
    if (chosen.isEmpty() || devicePath(chosen) == devicePath(currentPort_))
        return {};
    return chosen;
}

void TComSetupFrm::applyTo(TComPort& port) const
{
    // One batch: EndUpdate applies all the settings once, even unchanged ones, and reopens on a
    // port change; a refusal is thrown from there.
    port.BeginUpdate();
    const QString chosen = chosenPort();
    if (!chosen.isEmpty())
        port.SetPort(chosen);
    port.SetBaudRate(static_cast<TBaudRate>(ui_->Combo2->currentIndex()));
    port.SetDataBits(static_cast<TDataBits>(ui_->Combo3->currentIndex()));
    port.SetStopBits(static_cast<TStopBits>(ui_->Combo4->currentIndex()));
    port.SetParity(static_cast<TParityBits>(ui_->Combo5->currentIndex()));
    // The port's own flow settings are passed so that a custom choice keeps them exactly.
    port.SetFlowControl(flowControlFor(ui_->Combo6->currentIndex(), port.Settings().FlowControl));
    port.EndUpdate();
}
