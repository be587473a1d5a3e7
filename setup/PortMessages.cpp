// SPDX-License-Identifier: MIT
#include "setup/PortMessages.h"

#include "serial/EComPort.h"
#include "serial/PortName.h"
#include "serial/TComPort.h"
#include "setup/PermissionHint.h"
#include "setup/SerialLog.h"

#include <cstring>

namespace {

// Joins a fixed label and the system's text for an errno value, e.g. "cannot watch for it to come
// back: <system text>", decoding that text in the local 8-bit encoding.
QString systemError(const char* what, int error)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace

// The port is the Qt parent, so this object is deleted together with the port and needs no other
// owner; each of the port's four signals is routed to one handler below.
PortMessages::PortMessages(TComPort& port) : QObject(&port)
{
    connect(&port, &TComPort::openRefused, this, &PortMessages::onOpenRefused);
    connect(&port, &TComPort::lineLost, this, &PortMessages::onLineLost);
    connect(&port, &TComPort::lineRestored, this, &PortMessages::onLineRestored);
    connect(&port, &TComPort::reopenFailed, this, &PortMessages::onReopenFailed);
}

// The user gets the same hint both here, with the device named, and in the message box.
void PortMessages::onOpenRefused(const QString& device, int error)
{
    // The box shows the same hint below the error's text.
    qCWarning(lcSerial).noquote() << openFailureHint(device, error);
}

void PortMessages::onLineLost(const QString& device, const QString& handlerError, int error,
                              bool waiting, int watchError)
{
    // The handler's own text wins; only when it is empty is the reason built from error, where 0
    // means no errno and the line counts as hung up.
    QString reason = handlerError;
    if (reason.isEmpty()) {
        reason = error != 0 ? systemError("the device stopped answering", error)
                            : QStringLiteral("the device went away (hang-up)");
    }
    const QString shown = portNameForDisplay(device);
    // Three endings: the port waits for the device, or it could not start watching for it (both
    // errors shown), or it simply gives up.
    if (waiting) {
        qCWarning(lcSerial).noquote()
            << QStringLiteral("%1: %2; waiting for it to come back").arg(shown, reason);
    } else if (watchError != 0) {
        qCWarning(lcSerial).noquote()
            << QStringLiteral("%1: %2; %3; no more pad input until you reconnect")
                   .arg(shown, reason, systemError("cannot watch for it to come back", watchError));
    } else {
        qCWarning(lcSerial).noquote()
            << QStringLiteral("%1: %2; no more pad input until you reconnect").arg(shown, reason);
    }
}

void PortMessages::onLineRestored(const QString& device)
{
    qCWarning(lcSerial).noquote()
        << QStringLiteral("%1: back; pad input resumes").arg(portNameForDisplay(device));
}

void PortMessages::onReopenFailed(const QString& device, const QString& error)
{
    qCWarning(lcSerial).noquote()
        << QStringLiteral("%1: %2 on opening it again; no more pad input until you reconnect")
               .arg(portNameForDisplay(device), error);
}

// An error without a refused path gets no hint, so the box adds nothing below its text; otherwise
// winCode is handed over as the errno value openFailureHint reads.
QString hintFor(const EComPort& error)
{
    if (error.refusedPath().isEmpty())
        return {};
    return openFailureHint(error.refusedPath(), error.winCode());
}
