// SPDX-License-Identifier: MIT
#include "profile/ProfileFile.h"

#include "base/UniqueFd.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A profile is a few hundred bytes; more is not a profile, and a device or a FIFO behind
// the name would otherwise be read for ever.
constexpr qint64 kMaxProfileBytes = 1024 * 1024;

// Turns the mode bits from fstat into words for the error message; it is called only after S_ISREG
// failed, so the fallback covers any other kind of file.
QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISCHR(mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("not a regular file");
}

// Reads errno when it is called, so it must run right after the system call that failed, before
// anything else can change errno.
QString systemError(const QString& path)
{
    return QStringLiteral("%1: cannot read the profile: %2")
        .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

std::optional<QByteArray> readProfileFile(const QString& path, QString& error)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK lets opening a FIFO with no writer return at once. O_NOCTTY stops a terminal
    // device from becoming the controlling terminal. O_CLOEXEC keeps the descriptor out of any
    // child process.
    const UniqueFd file(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) {
        error = systemError(path);
        return std::nullopt;
    }
    struct stat status
    {
    };
    // The type is checked with fstat on the open descriptor rather than with stat on the path.
    // That way, the file that is checked is the same file that is read, even if the name is
    // swapped in between.
    if (::fstat(file.get(), &status) != 0) {
        error = systemError(path);
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        error = QStringLiteral("%1: is %2, not a profile file").arg(path, kindOf(status.st_mode));
        return std::nullopt;
    }
    QByteArray text;
    char buffer[65536];
    // One byte past the cap tells a file that grew while it was read.
    while (text.size() <= kMaxProfileBytes) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        // A read cut short by a signal is simply retried.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = systemError(path);
            return std::nullopt;
        }
        if (got == 0)
            break;
        text.append(buffer, got);
    }
    // Both checks are needed. st_size catches a file that was already too big when it was opened.
    // text.size() catches one that grew while it was being read.
    if (status.st_size > kMaxProfileBytes || text.size() > kMaxProfileBytes) {
        error = QStringLiteral("%1: is larger than 1 MiB, too large for a profile").arg(path);
        return std::nullopt;
    }
    return text;
}

// Control characters are C0 (below 0x20), DEL and C1 (0x80 to 0x9f). All of them are below 0xa0,
// so two hex digits always suffice. For example, ESC becomes \x1b and NUL becomes \x00.
QString escapedControls(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code == '\n')
            shown += QStringLiteral("\\n");
        else if (code == '\t')
            shown += QStringLiteral("\\t");
        else if (code == '\r')
            shown += QStringLiteral("\\r");
        else if (code < 0x20 || code == 0x7f || (code >= 0x80 && code < 0xa0))
            shown += QStringLiteral("\\x%1").arg(code, 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}
