// SPDX-License-Identifier: MIT
#include "app/GuardianWatch.h"

#include "app/AppLog.h"
#include "keys/KeyGuardian.h"

#include <QSocketNotifier>

GuardianWatch::GuardianWatch(KeyGuardian* guardian, QObject* parent)
    : QObject(parent), guardian_(guardian)
{
    // The notifier is set up at once, so a guardian that dies before the first event loop turn is
    // still heard.
    watch();
}

void GuardianWatch::watch()
{
    if (notifier_)
        notifier_->deleteLater(); // may be the one whose signal is running
    // Cleared before the checks below, so a guardian without a socket leaves no stale notifier
    // behind.
    notifier_ = nullptr;
    if (!guardian_ || guardian_->socket() < 0)
        return;
    notifier_ = new QSocketNotifier(guardian_->socket(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &GuardianWatch::guardianEnded);
}

void GuardianWatch::guardianEnded()
{
    // The socket waking is not taken as proof of death; only hasEnded decides, and a false alarm
    // is ignored.
    if (!guardian_->hasEnded())
        return;
    // Its socket reads end of file for ever: no second word about the same death.
    notifier_->setEnabled(false);
    // Read before replace(), because afterwards pid() names the new guardian, as the message below
    // shows.
    const long ended = guardian_->pid();
    if (guardian_->replace()) {
        qCWarning(lcApp).noquote()
            << QStringLiteral("the key guardian (pid %1) ended; a new one (pid %2) now "
                              "releases the keys held down if this program dies")
                   .arg(ended)
                   .arg(guardian_->pid());
        // The replacement has a socket of its own, so a new notifier is made, and the disabled old
        // one is deleted later.
        watch();
    } else {
        // The notifier stays disabled, so this warning is given once.
        qCWarning(lcApp).noquote()
            << QStringLiteral("the key guardian (pid %1) ended and no new one could be "
                              "started; a crash would now leave keys held down")
                   .arg(ended);
    }
}
