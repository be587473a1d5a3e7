// SPDX-License-Identifier: MIT
#include "app/ApplicationTitle.h"

QString applicationTitleFor(const QString& programPath)
{
    // Example: "/opt/x/KESTRAFIN.bin" leaves "KESTRAFIN", then "Kestrafin"; with no slash,
    // lastIndexOf gives -1 and the whole path stays.
    QString name = programPath.mid(programPath.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    // A path ending in '/' or a name starting with '.' gives an empty title.
    if (name.isEmpty())
        return name;
    return name.left(1) + name.mid(1).toLower();
}

QString withFullStop(const QString& message)
{
    if (message.isEmpty() || message.back() <= QLatin1Char('.'))
        return message;
    return message + QLatin1Char('.');
}
