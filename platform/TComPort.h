#pragma once

#include "pad/SampleHandler.h"
#include "platform/EComPort.h"
#include "platform/SerialDevice.h"
#include "serial/LineSettings.h"

#include <QObject>

class QSocketNotifier;
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// The serial port the pad talks through. While connected, an event thread waits on
// the device and hands each "bytes received" over to the UI thread, blocking until
// the handler has run, so handlers never overlap and never run off the UI thread.
class TComPort : public QObject, public SampleSource
{
    Q_OBJECT

public:
    explicit TComPort(QObject* parent = nullptr,
                      std::unique_ptr<SerialDevice> device = makePosixSerialDevice());
    ~TComPort() override;

    TComPort(const TComPort&) = delete;
    TComPort& operator=(const TComPort&) = delete;

    const QString& Port() const { return port_; }
    const LineSettings& Settings() const { return settings_; }
    bool Connected() const { return connected_; }

    // Each setter changes nothing when given the current value. On an open port a
    // change takes effect at once, or at EndUpdate inside a batch.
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

    // The device path the port name stands for.
    static QString devicePath(const QString& portName);

    std::function<void(QObject* Sender, int Count)> OnRxChar;

signals:
    // The event thread ended on its own: the device went away or a read failed.
    // The port stays open until the user disconnects.
    void lineLost(const QString& device, const QString& reason);
    // No more samples will arrive until the port is opened again.
    void samplingStopped();

private:
    void open();
    void close();
    void applySettings();
    void settingsChanged();
    void startThread();
    void stopThread();
    void runWaitingHandOver();
    void watchLine();
    bool handOver(int count);
    void reportLost(const std::string& reason);
    void notifyUiThread();
    void onThreadNotice();
    void drainNotices();

    std::unique_ptr<SerialDevice> device_;
    QString port_ = QStringLiteral("COM8");
    QString openPath_;
    LineSettings settings_;
    bool connected_ = false;
    int updateDepth_ = 0;
    bool changedInUpdate_ = false;
    bool portChangedInUpdate_ = false;

    std::thread thread_;
    int wakeFd_ = -1;
    std::mutex mutex_;
    std::condition_variable handedBack_;
    enum class HandOver
    {
        None,
        Waiting,
        Running,
    };
    HandOver handOver_ = HandOver::None;
    int handOverCount_ = 0;
    bool handOverFailed_ = false;
    std::string handOverError_;
    bool stopping_ = false;
    bool lostPending_ = false;
    std::string lostReason_;
    std::atomic<bool> lineLost_{false};
    int notifyFd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};
