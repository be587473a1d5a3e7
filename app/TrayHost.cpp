// SPDX-License-Identifier: MIT
#include "app/TrayHost.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <xcb/xcb.h>

namespace {

// The bus name a StatusNotifierItem host takes; the live query and the constructor's watcher both
// use it.
const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

bool watcherRegistered()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // A session bus that is not connected, or has no interface object, counts as no watcher rather
    // than as an error.
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kWatcher);
}

// The manager selection that freedesktop.org's system tray protocol names, first screen.
bool xembedTrayOwned()
{
    // Off X11 there is no native X connection, so the XEmbed answer is simply no.
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    static const char name[] = "_NET_SYSTEM_TRAY_S0";
    // With only_if_exists set, no atom is made: a name that no client has interned comes back as
    // XCB_ATOM_NONE, meaning no tray has claimed it. The length leaves out the terminating NUL.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr);
    if (!atom)
        return false;
    const xcb_atom_t selection = atom->atom;
    free(atom);
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr);
    // A failed request gives no reply, and counts as no owner.
    const bool owned = owner && owner->owner != XCB_WINDOW_NONE;
    free(owner);
    return owned;
}

} // namespace

TrayHost::TrayHost(QObject* parent)
    : QObject(parent),
      watcher_(new QDBusServiceWatcher(kWatcher, QDBusConnection::sessionBus(),
                                       QDBusServiceWatcher::WatchForRegistration, this))
{
    // Only arrivals are watched; a watcher that leaves is noticed because present() asks again
    // each time.
    connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, &TrayHost::watcherAppeared);
}

bool TrayHost::present() const
{
    // The bus answers first; the X round trips are made only when it has no watcher.
    return watcherRegistered() || xembedTrayOwned();
}
