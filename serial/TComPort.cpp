// SPDX-License-Identifier: MIT
#include "serial/TComPort.h"

#include "serial/EComPort.h"
#include "serial/PermissionHint.h"
#include "serial/PortName.h"
#include "serial/SerialLog.h"

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>

namespace {

// Errors a device that has been unplugged answers with; disconnecting from it must
// still succeed or the user could never let go of it.
bool deviceVanished(int error)
{
    return error == EIO || error == ENXIO || error == ENODEV;
}

QString systemError(const char* what, int error)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace

TComPort::TComPort(QObject* parent, std::unique_ptr<SerialDevice> device)
    : QObject(parent), device_(std::move(device))
{
}

TComPort::~TComPort()
{
    // Nothing reaches the handlers any more, not even bytes already waiting.
    OnRxChar = nullptr;
    stopWatching();
    if (connected_)
        device_->close();
}

void TComPort::SetPort(const QString& port)
{
    if (port == port_)
        return;
    port_ = port;
    if (!connected_)
        return;
    if (updateDepth_ > 0) {
        portChangedInUpdate_ = true;
        return;
    }
    close();
    open();
}

void TComPort::settingsChanged()
{
    if (!connected_)
        return;
    if (updateDepth_ > 0) {
        changedInUpdate_ = true;
        return;
    }
    applySettings();
}

void TComPort::SetBaudRate(TBaudRate rate)
{
    if (rate == settings_.BaudRate)
        return;
    settings_.BaudRate = rate;
    settingsChanged();
}

void TComPort::SetDataBits(TDataBits bits)
{
    if (bits == settings_.DataBits)
        return;
    settings_.DataBits = bits;
    settingsChanged();
}

void TComPort::SetStopBits(TStopBits bits)
{
    if (bits == settings_.StopBits)
        return;
    settings_.StopBits = bits;
    settingsChanged();
}

void TComPort::SetParity(TParityBits parity)
{
    if (parity == settings_.Parity)
        return;
    settings_.Parity = parity;
    settingsChanged();
}

void TComPort::SetFlowControl(const FlowControlSettings& flow)
{
    if (flow == settings_.FlowControl)
        return;
    settings_.FlowControl = flow;
    settingsChanged();
}

void TComPort::SetConnected(bool connected)
{
    if (connected == connected_)
        return;
    if (connected)
        open();
    else
        close();
}

void TComPort::BeginUpdate()
{
    if (updateDepth_++ == 0) {
        changedInUpdate_ = false;
        portChangedInUpdate_ = false;
    }
}

void TComPort::EndUpdate()
{
    if (updateDepth_ == 0 || --updateDepth_ > 0)
        return;
    const bool reopen = portChangedInUpdate_;
    changedInUpdate_ = false;
    portChangedInUpdate_ = false;
    if (!connected_)
        return;
    if (reopen) {
        close();
        open();
    } else {
        // Re-applied even when nothing changed: confirming the dialog is how a user
        // brings a line that a device disturbed back to the chosen settings.
        applySettings();
    }
}

void TComPort::applySettings()
{
    if (const int error = device_->setQueueSizes(kInputQueueSize, kOutputQueueSize))
        throw EComPort("SetupComm function failed", error);
    if (const int error = device_->applyLineSettings(settings_))
        throw EComPort("SetCommState function failed", error);
    if (const int error = device_->applyTimeouts())
        throw EComPort("SetCommTimeouts failed", error);
    const FlowControlSettings& flow = settings_.FlowControl;
    // Refused by devices without modem lines (a pseudo-terminal): nothing to hold.
    device_->setModemLines(flow.ControlDTR == dtrEnable, flow.ControlRTS != rtsDisable);
}

void TComPort::open()
{
    const QString path = devicePath(port_);
    if (const int error = device_->open(portNameToBytes(path).toStdString())) {
        const QString hint = openFailureHint(path, error);
        // The terminal's line always names the device: the box's text cannot.
        qCWarning(lcSerial).noquote()
            << (hint.isEmpty() ? QStringLiteral("%1: %2").arg(portNameForDisplay(path),
                                                              systemError("cannot open", error))
                               : hint);
        throw EComPort("Unable to open com port", error, hint.toStdString());
    }
    try {
        applySettings();
        // A real port never hands over what arrived before it was opened; a
        // pseudo-terminal would, so drop it to behave the same on both.
        device_->discardInput();
        startWatching();
    } catch (...) {
        stopWatching();
        device_->close();
        throw;
    }
    openPath_ = path;
    lost_ = false;
    connected_ = true;
}

void TComPort::close()
{
    // Bytes that were already waiting when the user asked to disconnect are applied
    // before they are discarded.
    if (notifier_ && watch_.take().received) {
        int count = 0;
        std::string ignored;
        if (device_->bytesQueued(count) == 0 && count > 0)
            deliver(count, ignored);
    }
    if (const int error = device_->purge()) {
        if (!lost_ && !deviceVanished(error))
            throw EComPort("PurgeComm function failed", error);
    }
    stopWatching();
    device_->close();
    connected_ = false;
    lost_ = false;
    emit samplingStopped();
}

void TComPort::startWatching()
{
    if (const int error = watch_.watch(device_->waitHandle()))
        throw EComPort("Unable to watch the com port", error);
    notifier_ = std::make_unique<QSocketNotifier>(watch_.handle(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &TComPort::onLineEvent);
}

void TComPort::stopWatching()
{
    notifier_.reset();
    watch_.stop();
}

void TComPort::onLineEvent()
{
    const LineWatch::Events events = watch_.take();
    if (events.received) {
        int count = 0;
        const int error = device_->bytesQueued(count);
        if (error != 0 && !events.hungUp)
            return loseLine(systemError("the device stopped answering", error));
        std::string failure;
        if (error == 0 && count > 0 && !deliver(count, failure))
            return loseLine(QString::fromStdString(failure));
    }
    if (events.hungUp && notifier_)
        loseLine(QStringLiteral("the device went away (hang-up)"));
}

bool TComPort::deliver(int count, std::string& error)
{
    // The boundary of the receive event: what a handler raises stops the samples until
    // the next connect; it is never shown in a message box.
    try {
        if (OnRxChar)
            OnRxChar(this, count);
        return true;
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "unknown error in the receive handler";
    }
    return false;
}

void TComPort::loseLine(const QString& reason)
{
    // Watching stops at once: a device that went away would otherwise wake us for ever.
    stopWatching();
    lost_ = true;
    qCWarning(lcSerial).noquote() << QStringLiteral("%1: %2; no more pad input until you reconnect")
                                         .arg(portNameForDisplay(openPath_), reason);
    emit lineLost(openPath_, reason);
    emit samplingStopped();
}

int TComPort::ReadStr(std::string& Str, int Count)
{
    Str.clear();
    if (Count <= 0)
        return 0;
    Str.resize(static_cast<std::size_t>(Count));
    const long n = device_->read(Str.data(), Str.size());
    if (n < 0) {
        Str.clear();
        throw EComPort("Unable to read from com port", static_cast<int>(-n));
    }
    Str.resize(static_cast<std::size_t>(n));
    return static_cast<int>(n);
}
