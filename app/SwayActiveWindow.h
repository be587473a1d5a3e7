// SPDX-License-Identifier: MIT
#pragma once

#include "app/ActiveWindowSource.h"
#include "base/UniqueFd.h"

#include <QByteArray>
#include <QSocketNotifier>
#include <memory>

// The active window on Sway (and compositors that speak its IPC, found through
// SWAYSOCK): subscribed to its window events, it reports each focus change with the
// native window's app_id or an Xwayland window's instance and class.
class SwayActiveWindow : public ActiveWindowSource
{
    Q_OBJECT

public:
    // Returns nullptr and fills why when the socket does not answer.
    static std::unique_ptr<SwayActiveWindow> open(const QString& socketPath, QString& why);

private:
    explicit SwayActiveWindow(UniqueFd socket);
    void readMessages();

    UniqueFd socket_;
    QSocketNotifier notifier_;
    QByteArray pending_;
};
