// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGINT, SIGTERM and SIGHUP (the terminal closing) into a Qt signal on the UI
// thread, so that they end the program the way closing the window does: keys
// released, port closed, exit 0. SIGTSTP goes the same way, to stop the program
// with no key held.
class ShutdownSignals : public QObject
{
    Q_OBJECT

public:
    explicit ShutdownSignals(QObject* parent = nullptr);
    ~ShutdownSignals() override;

    // Stops the process as SIGTSTP's default action would, until SIGCONT; then the
    // handler is back for the next Ctrl-Z.
    static void stopAsTheDefaultWould();

signals:
    void shutdownRequested(int signal);
    // SIGTSTP (Ctrl-Z): a stopped program cannot let go of its keys, so the owner
    // releases them first and then calls stopAsTheDefaultWould().
    void stopRequested();

private:
    void readSignal();

    QSocketNotifier* notifier_ = nullptr;
};

// For every other signal whose default action ends the process, crashes included: the
// serial line is put back as it was found and the key guardian releases the keys (a
// handler may not talk to the X server itself), then the signal takes its course, so the exit
// status and any core dump stay what they would have been. SIGPIPE is ignored: a write to a
// standard error nobody reads any more fails quietly instead of ending the program. Call it once,
// early.
void handleFatalSignals();
