// SPDX-License-Identifier: MIT
#pragma once

#include "app/ActiveWindowSource.h"

#include <QDBusContext>
#include <QString>
#include <QTemporaryFile>
#include <memory>

// The active window on KDE Plasma's Wayland session: KWin tells no other program which
// window is active, but runs scripts it is handed over D-Bus. A small script of ours,
// loaded for as long as this object lives, calls it back on each activation with the
// window's resourceName and resourceClass (the app_id of a native window, WM_CLASS of
// an Xwayland one) and its process.
class KWinActiveWindow : public ActiveWindowSource, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.orrendal.Kestrafin.ActiveWindow")

public:
    // Whether this session is one KWin composites as a Wayland session: KWin answers on
    // the session bus and the session is Wayland's.
    static bool inSession();
    // Returns nullptr and fills why when KWin does not take or run the script.
    static std::unique_ptr<KWinActiveWindow> open(QString& why);
    ~KWinActiveWindow() override;

public slots:
    // Called by the script, and only by KWin: a window became active (an empty class
    // and a pid of 0 when none is).
    Q_SCRIPTABLE void activated(const QString& resourceName, const QString& resourceClass, int pid);

private:
    KWinActiveWindow();
    bool load(QString& why);
    void unload();

    QString kwin_;       // KWin's unique bus name: the only caller heard
    QString pluginName_; // the name KWin knows the script by, unique on this bus
    std::unique_ptr<QTemporaryFile> script_;
    bool registered_ = false;
    bool loaded_ = false;
};
