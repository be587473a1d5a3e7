// SPDX-License-Identifier: MIT
#pragma once

#include "pad/SampleSource.h"
#include "serial/LineErrorCounts.h"
#include "serial/LineSettings.h"
#include "serial/ReplugWatch.h"
#include "serial/SerialDevice.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class LineStatistics;
class QSocketNotifier;

// The device a port opens unless it is given another: the system's tty.
std::unique_ptr<SerialDevice> makeSystemSerialDevice();

// The serial port the pad talks through. While connected, the UI thread's own event
// loop watches the device and raises OnRxChar straight from it: handlers run on the
// UI thread only, never overlap, and keep running inside modal dialogs' loops.
class TComPort : public QObject, public SampleSource
{
    Q_OBJECT

public:
    explicit TComPort(QObject* parent = nullptr,
                      std::unique_ptr<SerialDevice> device = makeSystemSerialDevice());
    ~TComPort() override;

    TComPort(const TComPort&) = delete;
    TComPort& operator=(const TComPort&) = delete;

    const QString& Port() const { return port_; }
    const LineSettings& Settings() const { return settings_; }
    // Stays true while the port waits for a lost device to come back: the user asked
    // to be connected and still is in intent, so "Desconectar" is the right caption
    // and the next click lets go of the wait.
    bool Connected() const { return connected_; }
    // The device went away and the port waits for its path to come back.
    bool waitingForDevice() const { return replug_.active(); }

    // Each setter changes nothing when given the current value. On an open port a
    // change takes effect at once, or at EndUpdate inside a batch; one the driver
    // refuses leaves the line and Settings() as they were.
    void SetPort(const QString& port);
    void SetBaudRate(TBaudRate rate);
    void SetDataBits(TDataBits bits);
    void SetStopBits(TStopBits bits);
    void SetParity(TParityBits parity);
    void SetFlowControl(const FlowControlSettings& flow);
    void SetConnected(bool connected);

    // Groups setter calls: on an open port the settings are applied once at the end,
    // and a changed port name closes the old port and opens the new one there.
    void BeginUpdate();
    void EndUpdate();

    int ReadStr(std::string& Str, int Count) override;

    // Shows statistics every byte as it arrives, while it stays in the receive queue
    // for the handler: the tap takes nothing. nullptr ends it; unset, it costs a test.
    void setArrivalTap(LineStatistics* statistics) { tap_ = statistics; }
    // The driver's receive error counters now; nothing when it keeps none (a
    // pseudo-terminal) or no line is open.
    std::optional<LineErrorCounts> errorCounts() const;

    std::function<void(QObject* Sender, int Count)> OnRxChar;

signals:
    // The user's attempt to open device failed with error (an errno value); the
    // EComPort that says so follows. Not raised while waiting for a lost device.
    void openRefused(const QString& device, int error);
    // Samples stopped on their own: the receive handler raised handlerError, a read
    // failed with error (an errno value), or, with neither, the line hung up. The port
    // stays connected until the user disconnects; with waiting, it opens the device
    // again by itself when its path comes back. watchError (an errno value) is why it
    // does not wait for a device that went away, when the wait could not begin.
    void lineLost(const QString& device, const QString& handlerError, int error, bool waiting,
                  int watchError);
    // The lost device is back and open again with the same line settings.
    void lineRestored(const QString& device);
    // Opening the lost device again failed for good with error (EComPort's message);
    // no more samples until the user reconnects.
    void reopenFailed(const QString& device, const QString& error);
    // No more samples will arrive until the port is opened again.
    void samplingStopped();

private:
    void open();
    void close();
    // opening: DTR and RTS are set as asked; later they are touched only when the
    // choice for them changes, as each setting drops or raises the line again.
    void applySettings(const LineSettings& wanted, bool opening = false);
    void change(const LineSettings& wanted);
    template <typename T> void changeSetting(T LineSettings::*field, const T& value)
    {
        if (settings_.*field == value)
            return;
        LineSettings wanted = settings_;
        wanted.*field = value;
        change(wanted);
    }
    void startWatching();
    void stopWatching();
    void onLineEvent();
    // Moves what the device holds into the receive queue, in one read; the number of
    // bytes that arrived, or -errno.
    long takeArrivals();
    // Runs the receive handler for count queued bytes; false when it failed.
    bool deliver(int count, std::string& error);
    // vanished: the device went away, rather than a handler or a read failing.
    void loseLine(const QString& handlerError, int error, bool vanished);
    // False when the port does not wait; watchError is then the errno value that kept
    // the wait from beginning, or 0 for a device that never comes back.
    bool waitForReturn(int& watchError);
    void stopWaiting();
    void retryOpen();

    std::unique_ptr<SerialDevice> device_;
    QString port_ = QStringLiteral("COM8");
    QString openPath_;
    // Outside a batch: while connected, what the line runs; while closed, what the next
    // opening tries.
    LineSettings settings_;
    LineSettings running_; // what the open line runs, while a batch changes settings_
    bool connected_ = false;
    int updateDepth_ = 0;
    bool portChangedInUpdate_ = false;

    bool lost_ = false; // samples stopped on their own since the port opened
    // Bytes read from the device and not yet taken by the handler. A wake-up reads the
    // device once into it: the batch's count is its size, and what the handler leaves
    // stays for the next event, which only new bytes raise.
    std::string received_;
    std::unique_ptr<QSocketNotifier> notifier_;
    // The vanished device's descriptor is closed, so that the kernel can give the
    // device its old name again, and the port waits for the path to come back.
    bool released_ = false;
    ReplugWatch replug_;
    LineStatistics* tap_ = nullptr;
};
