// SPDX-License-Identifier: MIT
#include "serial/ReplugWatch.h"

#include "serial/linux/Inotify.h"
#include "serial/linux/PathStatus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdint>

namespace {

// udev makes its links under a temporary name and renames them into place.
constexpr std::uint32_t kAppears = IN_CREATE | IN_MOVED_TO;
// The folder itself going away means watching an ancestor instead.
constexpr std::uint32_t kFolderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// Owner or mode set by udev (also reported for entries of a watched folder), and
// another program closing the node it held.
constexpr std::uint32_t kNodeChanges = IN_ATTRIB | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE;

QString existingAncestor(QString folder)
{
    while (!QFileInfo::exists(folder)) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            break;
        folder = parent;
    }
    return folder;
}

} // namespace

ReplugWatch::ReplugWatch(QObject* parent) : QObject(parent) {}

ReplugWatch::~ReplugWatch() = default;

int ReplugWatch::watch(const QString& path, Wait wait)
{
    stop();
    const int inotify = openInotify();
    if (inotify < 0)
        return inotify;
    inotify_.reset(inotify);
    path_ = QFileInfo(path).absoluteFilePath();
    name_ = QFile::encodeName(QFileInfo(path_).fileName());
    // Taken for kept until its folder is watched and the entry looked at: what a kept
    // link names is not to be watched at all.
    entryKept_ = wait == Wait::ForTheEntryMadeAgain;
    if (const int error = rearm()) {
        stop();
        return error;
    }
    // Looked at after its folder is watched: an entry made from now on is reported.
    entryKept_ = entryKept_ && folderWatch_ >= 0 && pathPresent(QFile::encodeName(path_)) == 0;
    notifier_ = std::make_unique<QSocketNotifier>(inotify_.get(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &ReplugWatch::onReadable);
    return 0;
}

void ReplugWatch::stop()
{
    notifier_.reset();
    inotify_.reset();
    watches_.clear();
    folderWatch_ = -1;
    nodeWatch_ = -1;
    entryKept_ = false;
}

int ReplugWatch::rearm(bool* newlyWatched)
{
    // Wanted watches by path; masks of one path are merged because a second
    // inotify_add_watch on the same inode replaces the first one's mask.
    std::map<QString, std::uint32_t> wanted;
    const QString folder = QFileInfo(path_).absolutePath();
    const QString ancestor = existingAncestor(folder);
    wanted[ancestor] |= kAppears | kFolderGone | (ancestor == folder ? IN_ATTRIB : 0);
    const QFileInfo link(path_);
    // What a kept link names is someone else's now: its changes are none of ours.
    if (link.isSymLink() && !entryKept_) {
        // A link can come before the node it names.
        const QString targetFolder =
            existingAncestor(QFileInfo(link.symLinkTarget()).absolutePath());
        wanted[targetFolder] |= kAppears | kFolderGone;
    }
    QString node;
    QByteArray resolved;
    if (!entryKept_ && resolvePath(QFile::encodeName(path_), resolved) == 0) {
        node = QFile::decodeName(resolved);
        wanted[node] |= kNodeChanges;
    }

    std::map<int, QString> now;
    int folderWatch = -1;
    int nodeWatch = -1;
    int folderError = 0;
    for (const auto& [what, mask] : wanted) {
        const int wd = addInotifyWatch(inotify_.get(), QFile::encodeName(what), mask);
        if (wd < 0) {
            // A node or link target gone meanwhile is already reported by its folder.
            if (what == ancestor)
                folderError = wd;
            continue;
        }
        now[wd] = what;
        if (newlyWatched && !watches_.count(wd))
            *newlyWatched = true;
        if (what == folder)
            folderWatch = wd;
        if (what == node)
            nodeWatch = wd;
    }
    for (const auto& [wd, what] : watches_) {
        if (!now.count(wd))
            removeInotifyWatch(inotify_.get(), wd);
    }
    watches_ = std::move(now);
    // Another folder in its place, or none: what it holds from now on is new.
    if (folderWatch_ >= 0 && folderWatch != folderWatch_)
        entryKept_ = false;
    folderWatch_ = folderWatch;
    nodeWatch_ = nodeWatch;
    // The folder went away between looking and watching: its parent is the one to watch.
    if (folderError == -ENOENT)
        return rearm(newlyWatched);
    return folderError;
}

ReplugWatch::Drained ReplugWatch::drain()
{
    Drained drained;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const long n = readInotify(inotify_.get(), buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (long at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<long>(sizeof(inotify_event) + event->len);
            // Our own removal of a watch that is no longer wanted says nothing new.
            if (event->mask & IN_IGNORED)
                continue;
            // An overflow may have dropped the entry's making: better a try too many
            // than a wait for good.
            if ((event->mask & IN_Q_OVERFLOW) ||
                (event->wd == folderWatch_ && (event->mask & kAppears) && event->len > 0 &&
                 name_ == event->name))
                entryKept_ = false;
            if (event->wd == nodeWatch_ && (event->mask & IN_CLOSE) && !(event->mask & ~IN_CLOSE))
                ++drained.nodeCloses;
            else
                drained.other = true;
        }
    }
    return drained;
}

bool ReplugWatch::settleAfterOwnAttempt()
{
    if (!active())
        return false;
    // The attempt opened and closed the node at most once. A close that another
    // program made in the same moment still counts when it differs from ours; one the
    // kernel merged with ours (the same kind, queued just before it) is taken for ours,
    // and the next change of the folder or the node tries again.
    const Drained drained = drain();
    // A folder or node watched only from now on may have changed before its watch
    // began, where nothing saw it (the link made in a folder that appeared a moment
    // earlier): only another attempt can tell. Each such watch is a change of the
    // path's chain, so a path that keeps refusing is not tried in a loop.
    bool newlyWatched = false;
    rearm(&newlyWatched);
    return drained.other || drained.nodeCloses > 1 || newlyWatched;
}

void ReplugWatch::onReadable()
{
    const Drained drained = drain();
    rearm();
    if (entryKept_)
        return;
    if (drained.other || drained.nodeCloses > 0)
        emit changed(); // last: a listener may stop the watch
}
