// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QStringList>

// Tells which window became active, as the desktop reports it: no polling, so it costs
// nothing while the focus stays.
class ActiveWindowSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    // Reports the window active now, if the desktop can say.
    virtual void reportCurrent() {}

signals:
    // names: the window's instance and class (or its Wayland app_id), empty when it
    // has none; ours: the window is one of this program's.
    void windowActivated(const QStringList& names, bool ours);
};
