// SPDX-License-Identifier: MIT
#include "serial/SerialPortList.h"

#include "serial/EComPort.h"

#include <QFile>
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

} // namespace

QStringList listSerialPorts(const QString& sysClassTty)
{
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(QFile::encodeName(sysClassTty).constData()),
                                            ::closedir);
    if (!dir)
        throw EComPort("Registry error", errno);

    QStringList ports;
    for (;;) {
        errno = 0;
        const dirent* item = ::readdir(dir.get());
        if (!item) {
            if (errno != 0)
                throw EComPort("Registry error", errno);
            break;
        }
        const QString name = QFile::decodeName(item->d_name);
        if (name.startsWith(QLatin1Char('.')))
            continue;
        const QString entry = sysClassTty + QLatin1Char('/') + name;
        if (!hasDevice(entry) || isEmptyLegacySlot(name, entry))
            continue;
        ports << QStringLiteral("/dev/") + name;
    }
    std::sort(ports.begin(), ports.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return ports;
}
