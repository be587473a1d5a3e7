// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <sys/types.h>

// Questions about a path and a descriptor that the engine asks without opening
// anything. Each returns 0 (or the answer) or -errno.

// 0 when something is there, a link whose target is gone included.
int pathPresent(const QByteArray& path);
// The path with every link followed, as realpath gives it.
int resolvePath(const QByteArray& path, QByteArray& resolved);
// What stat says of path: its file type bits (S_IFMT of st_mode) and its group.
int pathType(const QByteArray& path, mode_t& type);
int pathGroupName(const QByteArray& path, QByteArray& name);
// 1 when fd reports a hang-up or an error right now, 0 when it does not.
int pollHangUp(int fd);
