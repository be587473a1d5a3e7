// SPDX-License-Identifier: MIT
#include "serial/linux/SysfsPorts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace {

bool hasDevice(const QString& entry)
{
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(entry + QStringLiteral("/device")).constData(), &info) == 0;
}

// Legacy ttyS slots exist whether or not a UART answers there; type 0 means none.
bool isEmptyLegacySlot(const QString& name, const QString& entry)
{
    if (!name.startsWith(QStringLiteral("ttyS")))
        return false;
    QFile type(entry + QStringLiteral("/type"));
    if (!type.open(QIODevice::ReadOnly))
        return false;
    return type.readAll().trimmed() == "0";
}

// Kernel name -> the first stable link that names it. A link is matched by the name
// of the node it points at, so a folder of links to nodes elsewhere stands in for
// /dev in tests.
QHash<QString, QString> stableNames(const QString& byIdFolder)
{
    QHash<QString, QString> names;
    const QDir folder(byIdFolder);
    const QStringList links =
        folder.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& link : links) {
        const QFileInfo info(folder.filePath(link));
        if (!info.isSymLink())
            continue;
        const QString kernelName = QFileInfo(info.symLinkTarget()).fileName();
        if (!names.contains(kernelName))
            names.insert(kernelName, info.filePath());
    }
    return names;
}

} // namespace

int findSerialPorts(QList<SerialPort>& found, const QString& sysClassTty, const QString& byIdFolder)
{
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(QFile::encodeName(sysClassTty).constData()),
                                            ::closedir);
    if (!dir)
        return -errno;

    const QHash<QString, QString> stable = stableNames(byIdFolder);
    QList<SerialPort> ports;
    for (;;) {
        errno = 0;
        const dirent* item = ::readdir(dir.get());
        if (!item) {
            if (errno != 0)
                return -errno;
            break;
        }
        const QString name = QFile::decodeName(item->d_name);
        if (name.startsWith(QLatin1Char('.')))
            continue;
        const QString entry = sysClassTty + QLatin1Char('/') + name;
        if (!hasDevice(entry) || isEmptyLegacySlot(name, entry))
            continue;
        if (const auto link = stable.constFind(name); link != stable.constEnd())
            ports.append({*link, name});
        else
            ports.append({QStringLiteral("/dev/") + name, {}});
    }
    std::sort(ports.begin(), ports.end(), [](const SerialPort& a, const SerialPort& b) {
        return QString::compare(a.label(), b.label(), Qt::CaseInsensitive) < 0;
    });
    found = std::move(ports);
    return 0;
}
