// SPDX-License-Identifier: MIT
#pragma once

#include "support/X11Probe.h"

#include <QElapsedTimer>
#include <QtTest>
#include <cstddef>
#include <vector>

// The key events the probe's recorder sees within ms, or as soon as it has seen atLeast
// of them, letting Qt run meanwhile. A stray key after them shows in the next batch a
// test compares, or in the server's state it checks once the keys are in.
inline std::vector<X11Probe::Key> keysWithin(X11Probe& probe, int ms,
                                             std::size_t atLeast = static_cast<std::size_t>(-1))
{
    std::vector<X11Probe::Key> keys;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms && keys.size() < atLeast) {
        for (const auto& k : probe.takeKeys())
            keys.push_back(k);
        if (keys.size() < atLeast)
            QTest::qWait(5);
    }
    return keys;
}
