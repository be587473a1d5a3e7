// SPDX-License-Identifier: MIT
#include "serial/PortName.h"

#include <QRegularExpression>

QString devicePath(const QString& portName)
{
    if (portName.startsWith(QLatin1Char('/')))
        return portName;
    static const QRegularExpression legacy(QStringLiteral("^COM([1-9][0-9]{0,3})$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = legacy.match(portName);
    if (match.hasMatch())
        return QStringLiteral("/dev/ttyS%1").arg(match.captured(1).toInt() - 1);
    return QStringLiteral("/dev/") + portName;
}
