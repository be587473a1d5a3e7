// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

class EComPort;
class TComPort;

// Says on the terminal what happens to a port that the user did not ask for: that a
// device refused to open (with what to do about it), that the line was lost, that
// the port waits for the device, that it is back. The terminal's line always names the
// device, which the message box's text cannot. Lives as long as the port: it is the
// port's child.
class PortMessages : public QObject
{
    Q_OBJECT

public:
    explicit PortMessages(TComPort& port);

private:
    void onOpenRefused(const QString& device, int error);
    void onLineLost(const QString& device, const QString& handlerError, int error, bool waiting,
                    int watchError);
    void onLineRestored(const QString& device);
    void onReopenFailed(const QString& device, const QString& error);
};

// What the user can do about error, for the message box below its text; empty when
// there is nothing to add.
QString hintFor(const EComPort& error);
