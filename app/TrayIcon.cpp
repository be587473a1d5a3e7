// SPDX-License-Identifier: MIT
#include "app/TrayIcon.h"

#include "app/AppLog.h"
#include "app/ProfileMenu.h"
#include "app/TrayHost.h"
#include "app/Unit1.h"
#include "serial/PortName.h"
#include "serial/TComPort.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

TrayIcon::TrayIcon(TForm1& form, ProfileMenu& profiles)
    : QObject(&form), form_(form), profiles_(profiles), host_(new TrayHost(this)),
      menu_(std::make_unique<QMenu>())
{
    menu_->setAccessibleName(QStringLiteral("Tray menu"));
    // A hidden window is not a closed one, and a dialog closed while it is hidden must
    // not end the program: the ends are the window's close without a tray, and Quit.
    QApplication::setQuitOnLastWindowClosed(false);
    form.installEventFilter(this);
    connect(menu_.get(), &QMenu::aboutToShow, this, &TrayIcon::fillMenu);
    connect(&form, &TForm1::connectionChanged, this, &TrayIcon::update);
    connect(&profiles, &ProfileMenu::profileChanged, this, &TrayIcon::update);
    connect(host_, &TrayHost::watcherAppeared, this, &TrayIcon::makeIcon);
    fillMenu();
    if (host_->present())
        makeIcon();
    else
        qCDebug(lcApp, "no system tray yet: the icon comes with one");
}

TrayIcon::~TrayIcon()
{
    delete icon_;
}

void TrayIcon::start(bool hidden)
{
    if (!hidden || icon_) {
        if (!hidden)
            form_.show();
        return;
    }
    hostWait_ = new QTimer(this);
    hostWait_->setSingleShot(true);
    connect(hostWait_, &QTimer::timeout, this, [this] {
        if (icon_)
            return;
        qCWarning(lcApp, "no system tray to hide in: showing the window");
        form_.show();
    });
    hostWait_->start(kHostWaitMs);
}

void TrayIcon::setFollow(std::function<bool()> isOn, std::function<void(bool)> turn)
{
    followIsOn_ = std::move(isOn);
    followTurn_ = std::move(turn);
    fillMenu();
}

void TrayIcon::makeIcon()
{
    // Made again for a watcher that came (back): the item registers with it on creation.
    delete icon_;
    icon_ = new QSystemTrayIcon(QIcon(QStringLiteral(":/icons/kestrafin-32.png")), this);
    icon_->setContextMenu(menu_.get());
    connect(icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                if (why == QSystemTrayIcon::Trigger)
                    showOrHide();
            });
    update();
    icon_->show();
    qCDebug(lcApp, "tray icon shown");
}

QString TrayIcon::toolTip() const
{
    const TComPort& port = *form_.porta;
    const QString state = !port.Connected()         ? QStringLiteral("disconnected")
                          : port.waitingForDevice() ? QStringLiteral("waiting for the device")
                                                    : QStringLiteral("connected");
    const QString profile = profiles_.profileInForce();
    return QStringLiteral("Kestrafin: %1, %2, profile %3")
        .arg(portNameForDisplay(port.Port()), state,
             profile.isEmpty() ? QStringLiteral("Default") : profile);
}

void TrayIcon::update()
{
    if (icon_)
        icon_->setToolTip(toolTip());
    fillMenu();
}

void TrayIcon::fillMenu()
{
    QMenu& menu = *menu_;
    // clear() leaves the submenus it made, which the menu still owns.
    for (QMenu* submenu : menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        submenu->deleteLater();
    menu.clear();
    menu.addAction(form_.isVisible() ? QStringLiteral("Hide") : QStringLiteral("Show"), this,
                   &TrayIcon::showOrHide);
    // The button's own caption, and its own click: errors and all.
    menu.addAction(form_.btConect->text(), form_.btConect, &QAbstractButton::click);
    profiles_.addProfileSubmenu(&menu);
    QAction* follow = menu.addAction(QStringLiteral("Follow the active window"));
    follow->setCheckable(true);
    follow->setEnabled(followTurn_ != nullptr);
    follow->setChecked(followIsOn_ && followIsOn_());
    if (followTurn_)
        connect(follow, &QAction::triggered, this, [this](bool on) { followTurn_(on); });
    profiles_.addStartAtLogin(&menu);
    menu.addSeparator();
    menu.addAction(QStringLiteral("Quit"), this, &TrayIcon::quit);
}

void TrayIcon::showOrHide()
{
    if (form_.isVisible() && !form_.isMinimized()) {
        form_.hide();
    } else {
        form_.showNormal();
        form_.raise();
        form_.activateWindow();
    }
    fillMenu();
}

void TrayIcon::quit()
{
    // As a shutdown signal ends it: the window's close lets go of the keys, and the
    // port's end puts the line back.
    QApplication::closeAllWindows();
    form_.close(); // hidden, closeAllWindows passes it by
    QCoreApplication::quit();
}

bool TrayIcon::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &form_ && event->type() == QEvent::Close) {
        // The close box, while a tray can bring the window back: hide. Quit and the
        // shutdown signals close it themselves, and without a tray closing ends it.
        if (event->spontaneous() && icon_ && host_->present()) {
            event->ignore();
            form_.hide();
            fillMenu();
            return true;
        }
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}
