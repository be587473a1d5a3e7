// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <functional>
#include <memory>

class ProfileMenu;
class QAction;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class TForm1;
class TrayHost;

// Kestrafin in the system tray (--tray, --hidden): a click shows or hides the window,
// the menu does what the window does, and closing the window hides it while a tray
// shows the icon. Hidden is not closed: samples go on being applied.
class TrayIcon : public QObject
{
    Q_OBJECT

public:
    // How long --hidden waits for a tray (a panel that starts after the program).
    static constexpr int kHostWaitMs = 5000;

    TrayIcon(TForm1& form, ProfileMenu& profiles);
    ~TrayIcon() override;

    // Shows the window, or with hidden leaves it hidden while a tray is there to bring
    // it back from; without one after kHostWaitMs it shows it and says why on stderr.
    void start(bool hidden);

    // "Follow the active window": disabled until the program gives it its state and its
    // switch.
    void setFollow(std::function<bool()> isOn, std::function<void(bool)> turn);

    bool hasIcon() const { return icon_ != nullptr; }
    QMenu* menu() const { return menu_.get(); }
    QString toolTip() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeIcon();
    void fillMenu();
    void showOrHide();
    void update();
    void quit();

    TForm1& form_;
    ProfileMenu& profiles_;
    TrayHost* host_;
    std::unique_ptr<QMenu> menu_;     // no parent: a hidden window's child cannot pop up
    QSystemTrayIcon* icon_ = nullptr; // a child; none without a tray
    QTimer* hostWait_ = nullptr;
    std::function<bool()> followIsOn_;
    std::function<void(bool)> followTurn_;
};
