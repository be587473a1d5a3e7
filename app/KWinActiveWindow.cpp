// SPDX-License-Identifier: MIT
#include "app/KWinActiveWindow.h"

#include "app/ProfileFollower.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <unistd.h>

namespace {

const QString kKWin = QStringLiteral("org.kde.KWin");
const QString kScripting = QStringLiteral("org.kde.kwin.Scripting");
const QString kObjectPath = QStringLiteral("/org/orrendal/Kestrafin/ActiveWindow");
const QString kInterface = QStringLiteral("org.orrendal.Kestrafin.ActiveWindow");
// KWin answers at once or is wedged; an end of the program must not wait long for it.
constexpr int kTimeoutMs = 3000;

// KWin 5 names the signal clientActivated and the window activeClient, KWin 6
// windowActivated and activeWindow. KWin 5 gives the names as byte arrays, which its
// engine turns into text with String(). No window active reports empty names.
constexpr char kScript[] = R"(
(function () {
    function text(value) { return value ? String(value) : ""; }
    function report(window) {
        callDBus("%1", "%2", "%3", "activated", window ? text(window.resourceName) : "",
                 window ? text(window.resourceClass) : "", window ? Number(window.pid) | 0 : 0);
    }
    (workspace.windowActivated || workspace.clientActivated).connect(report);
    report(workspace.activeWindow !== undefined ? workspace.activeWindow : workspace.activeClient);
})();
)";

QDBusMessage kwinCall(const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(kKWin, path, interface, method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, kTimeoutMs);
}

QString errorText(const QDBusMessage& reply)
{
    return reply.type() == QDBusMessage::ErrorMessage ? reply.errorMessage()
                                                      : QStringLiteral("an unexpected answer");
}

} // namespace

bool KWinActiveWindow::inSession()
{
    // The session type, not the desktop's name: on Plasma's X11 session the X11 source
    // answers without a script, and a Plasma Wayland session started by hand may lack
    // KDE_FULL_SESSION or XDG_CURRENT_DESKTOP while KWin is what composites. Without a
    // session bus address libdbus would start a bus of its own just to be asked.
    const bool wayland = qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
                         qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
    if (!wayland || !qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        return false;
    const QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface()->isServiceRegistered(kKWin).value();
}

std::unique_ptr<KWinActiveWindow> KWinActiveWindow::open(QString& why)
{
    std::unique_ptr<KWinActiveWindow> source(new KWinActiveWindow);
    if (!source->load(why))
        return nullptr;
    return source;
}

KWinActiveWindow::KWinActiveWindow() = default;

KWinActiveWindow::~KWinActiveWindow()
{
    unload();
}

bool KWinActiveWindow::load(QString& why)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    kwin_ = bus.interface()->serviceOwner(kKWin).value();
    // Unique names are never reused on a bus, so another copy's script keeps its own.
    pluginName_ = QStringLiteral("kestrafin-follow-%1").arg(bus.baseService()).replace(':', "");
    if (kwin_.isEmpty()) {
        why = QStringLiteral("KWin is not on the session bus");
        return false;
    }
    if (!bus.registerObject(kObjectPath, this, QDBusConnection::ExportScriptableSlots)) {
        why = QStringLiteral("cannot offer KWin an object on the session bus");
        return false;
    }
    registered_ = true;
    script_ = std::make_unique<QTemporaryFile>();
    const QByteArray text =
        QString::fromLatin1(kScript).arg(bus.baseService(), kObjectPath, kInterface).toUtf8();
    if (!script_->open() || script_->write(text) != text.size() || !script_->flush()) {
        why = QStringLiteral("cannot write KWin's script to %1: %2")
                  .arg(script_->fileName(), script_->errorString());
        return false;
    }
    const QDBusReply<int> id =
        kwinCall(QStringLiteral("/Scripting"), kScripting, QStringLiteral("loadScript"),
                 {script_->fileName(), pluginName_});
    if (!id.isValid() || id.value() < 0) {
        why = QStringLiteral("KWin does not load the script: %1")
                  .arg(id.isValid() ? QStringLiteral("it refused") : id.error().message());
        return false;
    }
    loaded_ = true;
    // KWin 5 puts a loaded script at /N, KWin 6 at /Scripting/ScriptN.
    const QString run = QStringLiteral("run");
    const QString scriptInterface = QStringLiteral("org.kde.kwin.Script");
    QDBusMessage reply = kwinCall(QStringLiteral("/%1").arg(id.value()), scriptInterface, run);
    if (reply.type() == QDBusMessage::ErrorMessage)
        reply =
            kwinCall(QStringLiteral("/Scripting/Script%1").arg(id.value()), scriptInterface, run);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        why = QStringLiteral("KWin does not run the script: %1").arg(errorText(reply));
        return false;
    }
    qCDebug(lcFollow, "KWin runs the script \"%s\" that reports the active window",
            qPrintable(pluginName_));
    return true;
}

void KWinActiveWindow::unload()
{
    if (loaded_)
        kwinCall(QStringLiteral("/Scripting"), kScripting, QStringLiteral("unloadScript"),
                 {pluginName_});
    loaded_ = false;
    if (registered_)
        QDBusConnection::sessionBus().unregisterObject(kObjectPath);
    registered_ = false;
    script_.reset();
}

void KWinActiveWindow::activated(const QString& resourceName, const QString& resourceClass, int pid)
{
    // Anyone on the bus could call: only KWin's word counts.
    if (calledFromDBus() && message().service() != kwin_)
        return;
    // KWin reads the file when the script starts, which its first report follows.
    script_.reset();
    QStringList names;
    for (const QString& name : {resourceName, resourceClass}) {
        if (!name.isEmpty() && !names.contains(name))
            names << name;
    }
    if (names.isEmpty())
        return; // no window active: the profile in force stays
    emit windowActivated(names, pid == ::getpid());
}
