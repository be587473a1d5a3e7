// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

class QDBusServiceWatcher;

// Whether a system tray would show an icon: a StatusNotifierWatcher on the session bus,
// or an XEmbed tray on the X display. Asked live rather than through QSystemTrayIcon,
// since Qt 6.4 decides once per process whether to speak StatusNotifierItem, and the
// first icon made before the panel has started would settle it against the panel.
class TrayHost : public QObject
{
    Q_OBJECT

public:
    explicit TrayHost(QObject* parent = nullptr);

    bool present() const;

signals:
    // A StatusNotifierWatcher took its name on the bus (a panel that started later, or
    // one restarted): an icon made now reaches it.
    void watcherAppeared();

private:
    QDBusServiceWatcher* watcher_ = nullptr;
};
