// SPDX-License-Identifier: MIT
// The serial port's wait for a device that went away, apart from the rest of it:
// the port lets go of the dead descriptor and opens the same path again when the
// folder that holds it, or the node, changes.
#include "serial/DeviceErrors.h"
#include "serial/EComPort.h"
#include "serial/TComPort.h"

#include <QFileInfo>

namespace {

bool leadsToPseudoTerminal(const QString& path)
{
    QString at = path;
    // As many links as the kernel itself follows.
    for (int hop = 0; hop < 40 && QFileInfo(at).isSymLink(); ++hop)
        at = QFileInfo(at).symLinkTarget();
    return at.startsWith(QLatin1String("/dev/pts/"));
}

} // namespace

bool TComPort::waitForReturn(int& watchError)
{
    watchError = 0;
    // A pseudo-terminal never comes back: its number goes to the next terminal that
    // is opened, whose owner's typing must not become pad input. A link to one is
    // another matter: whoever makes the link again means it. One left as it was
    // leads to that next terminal.
    if (openPath_.startsWith(QLatin1String("/dev/pts/")))
        return false;
    const ReplugWatch::Wait wait = leadsToPseudoTerminal(openPath_)
                                       ? ReplugWatch::Wait::ForTheEntryMadeAgain
                                       : ReplugWatch::Wait::ForAnyChange;
    // Let go of the old descriptor first: while it is held, a USB adapter plugged in
    // again gets a new kernel name (ttyUSB1 for ttyUSB0).
    device_->close();
    released_ = true;
    // No attempt before something changes: the node that just hung up may linger for a
    // moment, and opening it would reach the device that is leaving.
    watchError = -replug_.watch(openPath_, wait);
    return watchError == 0;
}

void TComPort::stopWaiting()
{
    replug_.stop();
    released_ = false;
}

void TComPort::retryOpen()
{
    for (;;) {
        try {
            open();
            break;
        } catch (const EComPort& error) {
            const bool later = heldByAnother(error.winCode()) || notBackYet(error.winCode());
            // The attempt may have opened and closed the node itself; that close is no
            // change to answer, or a node that keeps refusing would be tried for ever.
            if (later && replug_.settleAfterOwnAttempt())
                continue;
            if (later)
                return; // the next change of the folder or the node tries again
            replug_.stop();
            emit reopenFailed(openPath_, QString::fromStdString(error.what()));
            return;
        }
    }
    stopWaiting();
    emit lineRestored(openPath_);
}
