// SPDX-License-Identifier: MIT
#pragma once

// Where the program's window lies on the tests' private screen, and what a user reads
// there. Without a window manager the window opens in the middle of the screen.
#include "support/X11Probe.h"

#include <QFont>
#include <QFontMetrics>
#include <QPoint>
#include <QString>

namespace programWindow {

inline const int kScreenW = 1024, kScreenH = 768;
inline const QPoint kOrigin((kScreenW - 362) / 2, (kScreenH - 176) / 2);
inline const QPoint kConect = kOrigin + QPoint(16 + 37, 144 + 12);
inline const QPoint kConfig = kOrigin + QPoint(96 + 37, 144 + 12);

// The connect button's caption, told by its ink, which is as wide as its text:
// "Conectar" and "Desconectar" differ by a whole word, so a wrong caption cannot match.
// The caption changes only once the port is open and its stale input dropped, so a
// sample sent after it shows "Desconectar" is never lost.
inline QString caption(X11Probe& probe)
{
    const int ink = probe.inkWidth(kOrigin.x() + 16 + 4, kOrigin.y() + 144 + 5, 67, 15);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    const QFontMetrics metrics(font);
    for (const QString& text : {QStringLiteral("Desconectar"), QStringLiteral("Conectar")}) {
        if (qAbs(metrics.boundingRect(text).width() - ink) <= 3)
            return text;
    }
    return QStringLiteral("(ink %1 px)").arg(ink);
}

} // namespace programWindow
