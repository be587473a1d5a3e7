// SPDX-License-Identifier: MIT
#include "app/SwayActiveWindow.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// sway-ipc(7): "i3-ipc", then the payload's length and the message type, in the
// machine's byte order.
constexpr char kMagic[] = "i3-ipc";
// The header is fourteen bytes: the six magic bytes without the string's terminating null, then
// the length and the type as 32-bit words, so a payload begins at byte 14.
constexpr qsizetype kHeader = 6 + 4 + 4;
constexpr std::uint32_t kSubscribe = 2;
constexpr std::uint32_t kWindowEvent = 0x80000003;

// Builds one request from the magic, the length and type copied raw in host order, and the
// payload; an empty payload gives the bare fourteen-byte header.
QByteArray message(std::uint32_t type, const QByteArray& payload)
{
    QByteArray bytes(kMagic, 6);
    const auto length = static_cast<std::uint32_t>(payload.size());
    bytes.append(reinterpret_cast<const char*>(&length), 4);
    bytes.append(reinterpret_cast<const char*>(&type), 4);
    return bytes + payload;
}

} // namespace

// Returns an object only once it has connected and sent the subscription to window events; on any
// failure it returns null with why set.
std::unique_ptr<SwayActiveWindow> SwayActiveWindow::open(const QString& socketPath, QString& why)
{
    const QByteArray path = socketPath.toLocal8Bit();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // sun_path needs room for its terminating null, which the zeroed address supplies, so a path
    // that fills it exactly is refused.
    if (!socket || static_cast<std::size_t>(path.size()) >= sizeof address.sun_path) {
        why = QStringLiteral("cannot reach Sway's IPC socket %1").arg(socketPath);
        return nullptr;
    }
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    // A local socket answers at once or not at all.
    const QByteArray subscribe = message(kSubscribe, QByteArrayLiteral("[\"window\"]"));
    // A short send counts as a failure just like an error.
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0 ||
        ::send(socket.get(), subscribe.constData(), static_cast<std::size_t>(subscribe.size()),
               MSG_NOSIGNAL) != subscribe.size()) {
        why = QStringLiteral("cannot reach Sway's IPC socket %1: %2")
                  .arg(socketPath, QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    return std::unique_ptr<SwayActiveWindow>(new SwayActiveWindow(std::move(socket)));
}

// notifier_ is built from socket_ after the move, so socket_ must be initialised first.
SwayActiveWindow::SwayActiveWindow(UniqueFd socket)
    : socket_(std::move(socket)), notifier_(socket_.get(), QSocketNotifier::Read)
{
    connect(&notifier_, &QSocketNotifier::activated, this, &SwayActiveWindow::readMessages);
}

// Each wake-up reads at most one 64 KiB chunk into pending_, then takes out every complete
// message; a partial one waits there for the next read.
void SwayActiveWindow::readMessages()
{
    char buffer[65536];
    const ssize_t got = ::recv(socket_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
    // EAGAIN or EINTR means nothing new this time, but what is already pending is still parsed.
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
        // Sway went away: a closed socket would stay readable for ever.
        notifier_.setEnabled(false);
        return;
    }
    if (got > 0)
        pending_.append(buffer, got);
    // Example: with 20 bytes pending and a length of 10, 14 + 10 = 24 exceeds 20, so the loop
    // waits; once 24 bytes have arrived, that message is removed and parsing goes on with what
    // follows.
    while (pending_.size() >= kHeader) {
        std::uint32_t length = 0, type = 0;
        std::memcpy(&length, pending_.constData() + 6, 4);
        std::memcpy(&type, pending_.constData() + 10, 4);
        if (!pending_.startsWith(kMagic)) {
            notifier_.setEnabled(false); // not Sway's IPC: nothing more here can be trusted
            return;
        }
        if (pending_.size() < kHeader + static_cast<qsizetype>(length))
            return;
        const QByteArray payload = pending_.mid(kHeader, length);
        pending_.remove(0, kHeader + length);
        // Replies, such as the one to the subscription, are dropped here along with other event
        // types.
        if (type != kWindowEvent)
            continue;
        // Payload that is not valid JSON gives an empty object, whose "change" is not "focus".
        const QJsonObject event = QJsonDocument::fromJson(payload).object();
        if (event.value(QLatin1String("change")).toString() != QLatin1String("focus"))
            continue;
        const QJsonObject container = event.value(QLatin1String("container")).toObject();
        // A window with an app_id is named by it alone; otherwise by its non-empty instance and
        // class, in that order, so names may be empty.
        QStringList names;
        const QString appId = container.value(QLatin1String("app_id")).toString();
        if (!appId.isEmpty()) {
            names << appId;
        } else {
            const QJsonObject x11 = container.value(QLatin1String("window_properties")).toObject();
            for (const char* key : {"instance", "class"}) {
                const QString name = x11.value(QLatin1String(key)).toString();
                if (!name.isEmpty())
                    names << name;
            }
        }
        // A missing pid reads as 0, which never equals ours.
        const bool ours = container.value(QLatin1String("pid")).toInt() == ::getpid();
        emit windowActivated(names, ours);
    }
}
