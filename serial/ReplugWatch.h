// SPDX-License-Identifier: MIT
#pragma once

#include "base/UniqueFd.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <map>
#include <memory>

class QSocketNotifier;

// Waits for a device path to come back after its device went away, without a timer:
// an inotify watch on the folder that holds the path (or on its nearest existing
// ancestor while that folder is missing, as /dev/serial/by-id is until the first USB
// serial device appears), and one on the node the path leads to once it exists, for
// udev changing its owner or mode and for another program letting go of it. The
// descriptor is polled by the UI loop, so nothing runs while nothing changes.
class ReplugWatch : public QObject
{
    Q_OBJECT

public:
    explicit ReplugWatch(QObject* parent = nullptr);
    ~ReplugWatch() override;

    enum class Wait
    {
        ForAnyChange,
        // For the path's own entry to be made again in its folder (or the folder itself
        // made again): a link left behind may name a node that comes back as something
        // else, as a pseudo-terminal's number does.
        ForTheEntryMadeAgain,
    };

    // Returns 0 or -errno.
    int watch(const QString& path, Wait wait = Wait::ForAnyChange);
    void stop();
    bool active() const { return inotify_.valid(); }

    // Called after an attempt to open the node was turned away because another
    // program held it: that attempt's own close shows up as a change of the node and
    // must not count as one. True when something else changed meanwhile, or may have
    // changed unseen.
    bool settleAfterOwnAttempt();

signals:
    // Something changed where the path lives: worth trying to open it again.
    void changed();

private:
    void onReadable();
    // Watches what exists now of the path's folder chain and its node; returns 0 or
    // -errno for what kept the folder (or its ancestor) from being watched. Sets
    // *newlyWatched when something is watched that was not before.
    int rearm(bool* newlyWatched = nullptr);
    struct Drained
    {
        int nodeCloses = 0;
        bool other = false;
    };
    Drained drain();

    QString path_;
    QByteArray name_; // the path's entry in its folder
    UniqueFd inotify_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::map<int, QString> watches_; // descriptor -> what it watches
    int folderWatch_ = -1;
    int nodeWatch_ = -1;
    // Waiting for the entry to be made again, and it is still the one found at the start.
    bool entryKept_ = false;
};
