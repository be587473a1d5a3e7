// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

// Questions about a path and a descriptor that the engine asks without opening
// anything. Each returns 0 (or the answer) or -errno.

// 0 when something is there, a link whose target is gone included.
int pathPresent(const QByteArray& path);
// The path with every link followed, as realpath gives it.
int resolvePath(const QByteArray& path, QByteArray& resolved);
// 1 when fd reports a hang-up or an error right now, 0 when it does not.
int pollHangUp(int fd);
