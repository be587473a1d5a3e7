// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <sys/inotify.h> // the event masks and inotify_event

// The inotify calls the replug watch makes. Each returns what the call gives (a
// descriptor, a watch, a byte count, 0) or -errno.
int openInotify(); // non-blocking, closed on exec
int addInotifyWatch(int inotify, const QByteArray& path, std::uint32_t mask);
int removeInotifyWatch(int inotify, int watch);
// 0 when no event is queued; a signal arriving meanwhile is not a failure.
long readInotify(int inotify, char* buffer, std::size_t size);
