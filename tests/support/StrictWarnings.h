// SPDX-License-Identifier: MIT
#pragma once

#include <QRegularExpression>
#include <QtTest>

// Any warning a test provokes is a failure, except the offscreen platform's note that
// it cannot resize dialogs to their layout, which says nothing about the program.
inline void failOnUnexpectedWarnings()
{
    QTest::failOnWarning(QRegularExpression(
        QStringLiteral("^(?!This plugin does not support propagateSizeHints\\(\\)$).*")));
}
