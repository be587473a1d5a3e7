// SPDX-License-Identifier: MIT
#include "serial/TComPort.h"

#include "serial/DeviceErrors.h"
#include "serial/EComPort.h"
#include "serial/LineStatistics.h"
#include "serial/PortName.h"
#include "serial/linux/PathStatus.h"
#include "serial/linux/PosixSerialDevice.h"

#include <QSocketNotifier>
#include <cerrno>

namespace {

// Asked only when a wake-up brought no bytes: a hung-up line keeps the descriptor
// readable, with nothing or an error to read.
bool hungUp(int fd)
{
    return pollHangUp(fd) == 1;
}

} // namespace

std::unique_ptr<SerialDevice> makeSystemSerialDevice()
{
    return makePosixSerialDevice();
}

TComPort::TComPort(QObject* parent, std::unique_ptr<SerialDevice> device)
    : QObject(parent), device_(std::move(device))
{
    connect(&replug_, &ReplugWatch::changed, this, &TComPort::retryOpen);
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

void TComPort::change(const LineSettings& wanted)
{
    // While the device is away the settings wait for it: the reopening applies them.
    if (!connected_ || released_ || updateDepth_ > 0) {
        settings_ = wanted;
        return;
    }
    applySettings(wanted);
}

void TComPort::SetBaudRate(TBaudRate rate)
{
    changeSetting(&LineSettings::BaudRate, rate);
}

void TComPort::SetDataBits(TDataBits bits)
{
    changeSetting(&LineSettings::DataBits, bits);
}

void TComPort::SetStopBits(TStopBits bits)
{
    changeSetting(&LineSettings::StopBits, bits);
}

void TComPort::SetParity(TParityBits parity)
{
    changeSetting(&LineSettings::Parity, parity);
}

void TComPort::SetFlowControl(const FlowControlSettings& flow)
{
    changeSetting(&LineSettings::FlowControl, flow);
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
    if (updateDepth_++ == 0)
        portChangedInUpdate_ = false;
}

void TComPort::EndUpdate()
{
    if (updateDepth_ == 0 || --updateDepth_ > 0)
        return;
    const bool reopen = portChangedInUpdate_;
    portChangedInUpdate_ = false;
    if (!connected_)
        return;
    if (reopen) {
        // Refused there, the new port stays closed and keeps the batch's choices for
        // the next opening, as any closed port does.
        close();
        open();
        return;
    }
    // While the device is away there is no line to apply them to: the reopening does.
    if (released_)
        return;
    // Re-applied even when nothing changed: confirming the dialog is how a user
    // brings a line that a device disturbed back to the chosen settings. Refused, the
    // batch is dropped: the settings go back to those the line still runs, so the
    // dialog opens on the truth and reconnecting works.
    try {
        applySettings(settings_);
    } catch (...) {
        settings_ = running_;
        throw;
    }
}

void TComPort::applySettings(const LineSettings& wanted, bool opening)
{
    if (const int error = device_->setQueueSizes(kInputQueueSize, kOutputQueueSize))
        throw EComPort("SetupComm function failed", -error);
    // A driver may take part of a change before refusing the rest; the line goes
    // back to the state it had, speeds included, rather than run a mix.
    if (const int error = device_->saveLine())
        throw EComPort("SetCommState function failed", -error);
    try {
        if (const int error = device_->applyLineSettings(wanted))
            throw EComPort("SetCommState function failed", -error);
        if (const int error = device_->applyTimeouts())
            throw EComPort("SetCommTimeouts failed", -error);
    } catch (...) {
        // Failing too, it leaves a device that went away; the first error tells more.
        device_->restoreLine();
        throw;
    }
    const FlowControlSettings& flow = wanted.FlowControl;
    const FlowControlSettings& ran = running_.FlowControl;
    // Refused by devices without modem lines (a pseudo-terminal): nothing to hold.
    if (opening || flow.ControlDTR != ran.ControlDTR || flow.ControlRTS != ran.ControlRTS)
        device_->setModemLines(flow.ControlDTR == dtrEnable, flow.ControlRTS != rtsDisable);
    settings_ = wanted;
    running_ = wanted;
}

void TComPort::open()
{
    const QString path = devicePath(port_);
    if (const int result = device_->open(portNameToBytes(path).toStdString())) {
        const int error = -result;
        // While the port waits for its device to come back, refusals are expected (udev
        // is still setting the node up) and the wait speaks for itself.
        if (!released_)
            emit openRefused(path, error);
        throw EComPort("Unable to open com port", error, path);
    }
    try {
        applySettings(settings_, true);
        // A nicety for USB-serial chips only; most other drivers refuse it, and the
        // pad works either way.
        device_->setLowLatency();
        // A real port never hands over what arrived before it was opened; a
        // pseudo-terminal would, so drop it to behave the same on both.
        device_->discardInput();
        startWatching();
    } catch (...) {
        // Closing puts the device back as it was found.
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
    if (released_) {
        // Nothing is open while the port waits for its device: letting go is giving
        // up the wait.
        stopWaiting();
        connected_ = false;
        lost_ = false;
        emit samplingStopped();
        return;
    }
    // Bytes that were already waiting when the user asked to disconnect are applied
    // before they are discarded.
    if (notifier_ && takeArrivals() > 0) {
        std::string ignored;
        deliver(static_cast<int>(received_.size()), ignored);
    }
    received_.clear();
    if (const int result = device_->purge()) {
        if (!lost_ && !deviceVanished(-result))
            throw EComPort("PurgeComm function failed", -result);
    }
    stopWatching();
    device_->close();
    connected_ = false;
    lost_ = false;
    emit samplingStopped();
}

void TComPort::startWatching()
{
    received_.clear();
    received_.reserve(static_cast<std::size_t>(kInputQueueSize));
    // Watched directly: each wake-up reads what is there, so the descriptor turns
    // quiet again without a second call to ask what happened.
    notifier_ = std::make_unique<QSocketNotifier>(device_->waitHandle(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &TComPort::onLineEvent);
}

void TComPort::stopWatching()
{
    notifier_.reset();
}

long TComPort::takeArrivals()
{
    const auto capacity = static_cast<std::size_t>(kInputQueueSize);
    const std::size_t held = received_.size();
    const std::size_t room = held < capacity ? capacity - held : 0;
    if (room == 0) {
        // A full queue drops what comes on, as a driver's does, so the line goes quiet.
        char overflow[256];
        const long dropped = device_->read(overflow, sizeof overflow);
        if (tap_ && dropped > 0)
            tap_->received({overflow, static_cast<std::size_t>(dropped)});
        return dropped;
    }
    received_.resize(held + room);
    const long n = device_->read(received_.data() + held, room);
    received_.resize(held + static_cast<std::size_t>(n > 0 ? n : 0));
    if (tap_ && n > 0)
        tap_->received({received_.data() + held, static_cast<std::size_t>(n)});
    return n;
}

void TComPort::onLineEvent()
{
    const long arrived = takeArrivals();
    if (arrived > 0) {
        std::string failure;
        if (!deliver(static_cast<int>(received_.size()), failure))
            loseLine(QString::fromStdString(failure), 0, false);
        return;
    }
    if (!notifier_)
        return;
    // Nothing to read from a readable line: it hung up, or it failed.
    if (hungUp(device_->waitHandle()))
        return loseLine({}, 0, true);
    if (arrived < 0) {
        const int error = static_cast<int>(-arrived);
        loseLine({}, error, deviceVanished(error));
    }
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
    }
    // Never empty: a lost line without a handler's error is one that hung up.
    if (error.empty())
        error = "unknown error in the receive handler";
    return false;
}

void TComPort::loseLine(const QString& handlerError, int error, bool vanished)
{
    // Watching stops at once: a device that went away would otherwise wake us for ever.
    stopWatching();
    lost_ = true;
    int watchError = 0;
    const bool waiting = vanished && waitForReturn(watchError);
    emit lineLost(openPath_, handlerError, error, waiting, watchError);
    emit samplingStopped();
}

int TComPort::ReadStr(std::string& Str, int Count)
{
    Str.clear();
    if (Count <= 0)
        return 0;
    const auto wanted = static_cast<std::size_t>(Count);
    const std::size_t fromQueue = std::min(wanted, received_.size());
    Str.assign(received_, 0, fromQueue);
    received_.erase(0, fromQueue);
    if (fromQueue == wanted)
        return static_cast<int>(fromQueue);
    // Asked for more than the batch held: what the device has by now, without waiting.
    Str.resize(wanted);
    const long n = device_->read(Str.data() + fromQueue, wanted - fromQueue);
    if (n < 0) {
        Str.clear();
        throw EComPort("Unable to read from com port", static_cast<int>(-n));
    }
    Str.resize(fromQueue + static_cast<std::size_t>(n));
    if (tap_ && n > 0)
        tap_->received({Str.data() + fromQueue, static_cast<std::size_t>(n)});
    return static_cast<int>(Str.size());
}
