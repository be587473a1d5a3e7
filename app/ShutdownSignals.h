// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGINT and SIGTERM into a Qt signal on the UI thread, so that they end the
// program the way closing the window does: keys released, port closed, exit 0.
class ShutdownSignals : public QObject
{
    Q_OBJECT

public:
    explicit ShutdownSignals(QObject* parent = nullptr);
    ~ShutdownSignals() override;

signals:
    void shutdownRequested(int signal);

private:
    void readSignal();

    QSocketNotifier* notifier_ = nullptr;
};
