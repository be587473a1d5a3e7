// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

class KeyGuardian;
class QSocketNotifier;

// The key guardian can die alone (kill -9, the OOM killer); from then on a crash of the
// program would leave its keys down. Its socket closes as it dies, so the event loop
// learns of it at once, without polling: the program then reaps it, says so once, and
// starts another that guards the keys held now. When none can be started, it says what
// that means.
class GuardianWatch : public QObject
{
    Q_OBJECT

public:
    // guardian may be nullptr (the program runs unguarded): then nothing is watched.
    explicit GuardianWatch(KeyGuardian* guardian, QObject* parent = nullptr);

private:
    void watch();
    void guardianEnded();

    KeyGuardian* guardian_;
    QSocketNotifier* notifier_ = nullptr;
};
