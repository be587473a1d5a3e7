// SPDX-License-Identifier: MIT
#include "fixtures/serial/FakeSerialDevice.h"
#include "fixtures/serial/LinkFolder.h"
#include "fixtures/serial/PortReceiver.h"
#include "serial/ReplugWatch.h"
#include "serial/TComPort.h"
#include "serial/linux/KernelTermios.h"
#include "setup/PortMessages.h"
#include "support/Pty.h"
#include "support/StrictWarnings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Changes made just before the watch on a path is placed, once each: what another
// program may do between the watch looking at the path and watching it.
std::map<QByteArray, std::function<void()>> g_beforeWatching;
// Watches refused with an errno value, by path, as the kernel may refuse them; and the
// errno value that refuses the next inotify instance (0: none refused).
std::map<QByteArray, int> g_refusedWatches;
int g_refusedInstance = 0;

} // namespace

extern "C" int inotify_init1(int flags)
{
    using Real = int (*)(int);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "inotify_init1"));
    if (const int error = std::exchange(g_refusedInstance, 0)) {
        errno = error;
        return -1;
    }
    return real(flags);
}

// The watch's own calls come here first, then go on to the C library's.
extern "C" int inotify_add_watch(int fd, const char* path, std::uint32_t mask)
{
    using Real = int (*)(int, const char*, std::uint32_t);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "inotify_add_watch"));
    const auto change = g_beforeWatching.find(QByteArray(path));
    if (change != g_beforeWatching.end()) {
        const std::function<void()> make = std::move(change->second);
        g_beforeWatching.erase(change);
        make();
    }
    if (const auto refused = g_refusedWatches.find(QByteArray(path));
        refused != g_refusedWatches.end()) {
        errno = refused->second;
        return -1;
    }
    return real(fd, path, mask);
}

namespace {

QByteArray local(const QString& path)
{
    return QFile::encodeName(path);
}

void touch(const QString& path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// A port on a pseudo-terminal behind a link, not yet connected, with spies on what
// it reports.
struct LinkedPort
{
    LinkFolder links;
    std::unique_ptr<Pty> pty = std::make_unique<Pty>();
    TComPort port;
    QSignalSpy lost{&port, &TComPort::lineLost};
    QSignalSpy stopped{&port, &TComPort::samplingStopped};
    QSignalSpy restored{&port, &TComPort::lineRestored};

    // Connects, then pulls the cable out; true once the port has lost the line.
    bool connectedAndPulledOut()
    {
        port.SetConnected(true);
        pullOut(links, *pty);
        return QTest::qWaitFor([this] { return lost.size() == 1; }, 5000);
    }

    LinkedPort()
    {
        new PortMessages(port);
        links.plug(pty->path());
        port.SetPort(links.link());
    }
};

// Lets every notification already queued be handled.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

class ReplugTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(); }
    void cleanup()
    {
        g_beforeWatching.clear();
        g_refusedWatches.clear();
        g_refusedInstance = 0;
    }

    // Each change the kernel queues is read by the next turn of the loop, so what is
    // not reported after a few turns is not reported at all.
    void theWatchSeesWhereThePathLives_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("reported");
        QTest::newRow("link appears") << "link" << true;
        QTest::newRow("link renamed into place") << "rename" << true;
        QTest::newRow("node changes mode") << "chmod" << true;
        QTest::newRow("another program closes the node") << "close" << true;
        QTest::newRow("a file appears elsewhere") << "elsewhere" << false;
        QTest::newRow("the node is read") << "read" << false;
    }

    void theWatchSeesWhereThePathLives()
    {
        QFETCH(QString, change);
        QFETCH(bool, reported);
        LinkFolder links;
        const QString node = links.root.path() + QStringLiteral("/ttyPAD0");
        touch(node);
        QVERIFY(QDir().mkpath(links.folder()));
        const bool linkFirst = change != "link" && change != "rename";
        if (linkFirst)
            QVERIFY(QFile::link(node, links.link()));
        const QString elsewhere = links.root.path() + QStringLiteral("/elsewhere");
        QVERIFY(QDir().mkpath(elsewhere));

        ReplugWatch watch;
        QSignalSpy changed(&watch, &ReplugWatch::changed);
        QCOMPARE(watch.watch(links.link()), 0);
        QVERIFY(watch.active());
        if (change == "link") {
            QVERIFY(QFile::link(node, links.link()));
        } else if (change == "rename") {
            QVERIFY(QFile::link(node, links.folder() + QStringLiteral("/.tmp-link")));
            QCOMPARE(::rename(local(links.folder() + "/.tmp-link"), local(links.link())), 0);
        } else if (change == "chmod") {
            QCOMPARE(::chmod(local(node), 0660), 0);
        } else if (change == "close") {
            const int fd = ::open(local(node), O_RDONLY | O_CLOEXEC);
            QVERIFY(fd >= 0);
            ::close(fd);
        } else if (change == "elsewhere") {
            touch(elsewhere + QStringLiteral("/other"));
        } else if (change == "read") {
            // Opening is silent; only letting go could mean a holder went away.
            QFile file(node);
            QVERIFY(file.open(QIODevice::ReadOnly));
            file.readAll();
            settle();
            QCOMPARE(changed.size(), 0);
            return;
        }
        if (reported)
            QTRY_VERIFY(!changed.isEmpty());
        settle();
        QCOMPARE(!changed.isEmpty(), reported);
    }

    void aMissingFolderIsWaitedForFromItsAncestor()
    {
        QTemporaryDir root;
        const QString link = root.path() + QStringLiteral("/serial/by-id/usb-Pad-if00");
        const QString node = root.path() + QStringLiteral("/ttyPAD0");
        touch(node);
        ReplugWatch watch;
        QSignalSpy changed(&watch, &ReplugWatch::changed);
        QCOMPARE(watch.watch(link), 0);

        // The folders come first, each maybe before the watch moves down to it.
        QVERIFY(QDir().mkpath(root.path() + QStringLiteral("/serial/by-id")));
        QTRY_VERIFY(!changed.isEmpty());
        settle();
        changed.clear();
        QVERIFY(QFile::link(node, link));
        QTRY_COMPARE(changed.size(), 1);

        // udev removes the folders of its last link, and makes them again later.
        QVERIFY(QFile::remove(link));
        QVERIFY(QDir(root.path() + QStringLiteral("/serial")).removeRecursively());
        settle();
        changed.clear();
        QVERIFY(QDir().mkpath(root.path() + QStringLiteral("/serial/by-id")));
        QTRY_VERIFY(!changed.isEmpty());
        settle();
        changed.clear();
        QVERIFY(QFile::link(node, link));
        QTRY_COMPARE(changed.size(), 1);
    }

    // The port's own failed attempt on a held node closes it again; that close must
    // not wake the watch, or a held port would be retried without end.
    void anAttemptsOwnCloseIsNotAChange()
    {
        LinkFolder links;
        const QString node = links.root.path() + QStringLiteral("/ttyPAD0");
        touch(node);
        links.plug(node);
        ReplugWatch watch;
        QSignalSpy changed(&watch, &ReplugWatch::changed);
        QCOMPARE(watch.watch(links.link()), 0);

        auto attempt = [&] {
            const int fd = ::open(local(links.link()), O_RDWR | O_CLOEXEC);
            QVERIFY(fd >= 0);
            ::close(fd);
        };
        attempt();
        QVERIFY(!watch.settleAfterOwnAttempt());
        settle();
        QCOMPARE(changed.size(), 0);

        // A holder letting go in the same moment is not taken for the attempt.
        const int reader = ::open(local(node), O_RDONLY | O_CLOEXEC);
        QVERIFY(reader >= 0);
        ::close(reader);
        attempt();
        QVERIFY(watch.settleAfterOwnAttempt());
        touch(links.folder() + QStringLiteral("/other"));
        attempt();
        QVERIFY(watch.settleAfterOwnAttempt());
        settle();
        QCOMPARE(changed.size(), 0);
    }

    void stoppingEndsTheWatch()
    {
        LinkFolder links;
        QVERIFY(QDir().mkpath(links.folder()));
        ReplugWatch watch;
        QSignalSpy changed(&watch, &ReplugWatch::changed);
        QCOMPARE(watch.watch(links.link()), 0);
        watch.stop();
        QVERIFY(!watch.active());
        links.plug(links.root.path());
        settle();
        QCOMPARE(changed.size(), 0);
    }

    void aReplugBehindALinkResumesWithTheSameSettings_data()
    {
        QTest::addColumn<bool>("folderToo");
        QTest::newRow("link goes") << false;
        QTest::newRow("link and its folder go") << true;
    }

    void aReplugBehindALinkResumesWithTheSameSettings()
    {
        QFETCH(bool, folderToo);
        LinkFolder links;
        auto pty = std::make_unique<Pty>();
        links.plug(pty->path());
        TComPort port;
        new PortMessages(port);
        Receiver receiver;
        receiver.attach(port);
        QSignalSpy lost(&port, &TComPort::lineLost);
        QSignalSpy stopped(&port, &TComPort::samplingStopped);
        QSignalSpy restored(&port, &TComPort::lineRestored);
        port.SetPort(links.link());
        port.SetBaudRate(br115200);
        port.SetConnected(true);
        pty->send("\xFE");
        QTRY_COMPARE(receiver.bytes, std::string("\xFE"));

        pullOut(links, *pty, folderToo);
        QTRY_COMPARE(lost.size(), 1);
        QCOMPARE(stopped.size(), 1);
        QVERIFY(port.Connected());
        QVERIFY(port.waitingForDevice());

        // A new device, in the state a careless earlier program left it.
        Pty again;
        again.makeHostile();
        again.send("\x00"); // before the port opens: never delivered
        QTest::ignoreMessage(QtWarningMsg, qPrintable(links.link() + ": back; pad input resumes"));
        links.plug(again.path());
        QTRY_COMPARE(restored.size(), 1);
        QCOMPARE(restored.first().at(0).toString(), links.link());
        QVERIFY(port.Connected());
        QVERIFY(!port.waitingForDevice());
        termios tio{};
        QCOMPARE(::tcgetattr(again.master(), &tio), 0);
        QCOMPARE(tio.c_lflag & ICANON, tcflag_t{0});
        QCOMPARE(tio.c_cflag & (CSIZE | PARENB), tcflag_t(CS8));
        KernelTermios kernel;
        QCOMPARE(readKernelTermios(again.master(), kernel), 0);
        QCOMPARE(kernel.ispeed, 115200u);
        QCOMPARE(kernel.ospeed, 115200u);

        again.send("\x7F");
        QTRY_COMPARE(receiver.bytes, std::string("\xFE\x7F"));
        port.SetConnected(false);
        QVERIFY(!port.Connected());
    }

    // The watch looks at the path, then watches what it found; whatever is made in
    // between is seen by no watch. Where the last look came after the port's last
    // attempt, the port must look again by trying once more.
    void whatAppearsJustBeforeItsWatchIsNotMissed_data()
    {
        QTest::addColumn<QString>("missing");   // folders gone with the cable, outermost first
        QTest::addColumn<bool>("folderUnseen"); // the innermost folder, too, comes unseen

        // The link is made just before its folder's watch, right after the folder came.
        QTest::newRow("the link, before its folder's watch") << "by-id" << false;
        // Two folders come at once, the inner one and then the link each before its
        // watch: the last look is the one after the port's own attempt.
        QTest::newRow("a folder and the link, each before its watch") << "serial/by-id" << true;
    }

    void whatAppearsJustBeforeItsWatchIsNotMissed()
    {
        QFETCH(QString, missing);
        QFETCH(bool, folderUnseen);
        QTemporaryDir root;
        const QString outer = root.path() + "/" + missing.section('/', 0, 0);
        const QString folder = root.path() + "/" + missing;
        const QString link = folder + QStringLiteral("/usb-Pad_1234-if00");
        QVERIFY(QDir().mkpath(folder));
        auto pty = std::make_unique<Pty>();
        QVERIFY(QFile::link(pty->path(), link));
        TComPort port;
        new PortMessages(port);
        Receiver receiver;
        receiver.attach(port);
        QSignalSpy lost(&port, &TComPort::lineLost);
        QSignalSpy restored(&port, &TComPort::lineRestored);
        port.SetPort(link);
        port.SetConnected(true);

        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(link + ": the device went away (hang-up); waiting for "
                                               "it to come back"));
        QVERIFY(QDir(outer).removeRecursively());
        pty->unplug();
        QTRY_COMPARE(lost.size(), 1);
        QVERIFY(port.waitingForDevice());

        Pty again;
        g_beforeWatching[local(folder)] = [&] { QVERIFY(QFile::link(again.path(), link)); };
        if (folderUnseen)
            g_beforeWatching[local(outer)] = [&] { QVERIFY(QDir().mkdir(folder)); };
        QTest::ignoreMessage(QtWarningMsg, qPrintable(link + ": back; pad input resumes"));
        QVERIFY(QDir().mkdir(outer));
        QTRY_COMPARE(restored.size(), 1);
        QVERIFY(g_beforeWatching.empty());
        again.send("\xEE");
        QTRY_COMPARE(receiver.bytes, std::string("\xEE"));
    }

    void disconnectingWhileWaitingGivesUpTheWait()
    {
        LinkedPort linked;
        QVERIFY(linked.connectedAndPulledOut());

        linked.port.SetConnected(false);
        QVERIFY(!linked.port.Connected());
        QVERIFY(!linked.port.waitingForDevice());
        QCOMPARE(linked.stopped.size(), 2);

        Pty again;
        linked.links.plug(again.path());
        settle();
        QCOMPARE(linked.restored.size(), 0);
        QVERIFY(!linked.port.Connected());
        // Nothing holds the new device: another program can take it.
        TComPort other;
        new PortMessages(other);
        other.SetPort(linked.links.link());
        other.SetConnected(true);
        QVERIFY(other.Connected());
    }

    void settingsChangedWhileWaitingApplyOnReturn()
    {
        LinkedPort linked;
        QVERIFY(linked.connectedAndPulledOut());

        // As the setup dialog's "OK" would, with nothing open to apply them to.
        linked.port.BeginUpdate();
        linked.port.SetBaudRate(br57600);
        linked.port.EndUpdate();
        QVERIFY(linked.port.waitingForDevice());

        Pty again;
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(linked.links.link() + ": back; pad input resumes"));
        linked.links.plug(again.path());
        QTRY_COMPARE(linked.restored.size(), 1);
        KernelTermios kernel;
        QCOMPARE(readKernelTermios(again.master(), kernel), 0);
        QCOMPARE(kernel.ospeed, 57600u);
    }

    // A device held by another program (as ModemManager probes a new port) is taken
    // once that program lets go, and not tried again and again meanwhile.
    void aHeldDeviceIsTakenWhenItsHolderLetsGo()
    {
        LinkedPort linked;
        Receiver receiver;
        receiver.attach(linked.port);
        QVERIFY(linked.connectedAndPulledOut());

        Pty again;
        const int holder = ::open(local(again.path()), O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(holder >= 0);
        QCOMPARE(::flock(holder, LOCK_EX | LOCK_NB), 0);
        linked.links.plug(again.path());
        settle();
        QVERIFY(linked.port.waitingForDevice());
        QCOMPARE(linked.restored.size(), 0);

        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(linked.links.link() + ": back; pad input resumes"));
        ::close(holder);
        QTRY_COMPARE(linked.restored.size(), 1);
        again.send("\xEE");
        QTRY_COMPARE(receiver.bytes, std::string("\xEE"));
    }

    // While udev sets a new node up, opening it is refused for a moment: the next
    // change of the node or its folder tries again. Any other refusal ends the wait.
    void refusalsOnReopening_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("givenUp"); // empty: retried

        QTest::newRow("permission not yet given") << "open" << EACCES << QString();
        QTest::newRow("busy") << "open" << EBUSY << QString();
        QTest::newRow("locked") << "open" << EWOULDBLOCK << QString();
        QTest::newRow("driver still binding") << "applyLineSettings" << EIO << QString();
        QTest::newRow("settings refused")
            << "applyLineSettings" << EINVAL
            << ": SetCommState function failed (win error code: 22) on opening it again; no more "
               "pad input until you reconnect";
    }

    void refusalsOnReopening()
    {
        QFETCH(QString, call);
        QFETCH(int, error);
        QFETCH(QString, givenUp);

        LinkFolder links;
        const QString devFolder = links.root.path() + QStringLiteral("/dev");
        const QString node = devFolder + QStringLiteral("/ttyPAD0");
        QVERIFY(QDir().mkpath(devFolder));
        touch(node);
        links.plug(node);
        auto device = std::make_unique<FakeSerialDevice>();
        FakeSerialDevice* fake = device.get();
        auto script = device->shared();
        TComPort port(nullptr, std::move(device));
        new PortMessages(port);
        QSignalSpy restored(&port, &TComPort::lineRestored);
        port.SetPort(links.link());
        port.SetBaudRate(br38400);
        port.SetConnected(true);

        // The device stops answering: gone, as far as the port can tell.
        script->refuse["read"] = EIO;
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(links.link() + ": the device stopped answering: " +
                                        QString::fromLocal8Bit(strerror(EIO)) +
                                        "; waiting for it to come back"));
        links.unplug(false);
        fake->feed("\xFE");
        QTRY_VERIFY(port.waitingForDevice());
        QCOMPARE(script->calls.back(), std::string("close"));

        script->refuse.clear();
        script->refuse[call.toStdString()] = error;
        // Each attempt's own open and close of the node must not count as a change, or
        // a node that keeps refusing would be tried in a loop.
        script->touchTheNode = true;
        script->calls.clear();
        if (!givenUp.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, qPrintable(links.link() + givenUp));
        links.plug(node);
        QTRY_VERIFY(!script->calls.empty());
        settle();
        QCOMPARE(std::count(script->calls.begin(), script->calls.end(), "open"), 1);
        QVERIFY(port.Connected());
        if (!givenUp.isEmpty()) {
            QVERIFY(!port.waitingForDevice());
            QCOMPARE(restored.size(), 0);
            port.SetConnected(false);
            QVERIFY(!port.Connected());
            return;
        }
        QVERIFY(port.waitingForDevice());

        // udev gives the node its group: a change of the node alone.
        script->refuse.clear();
        QTest::ignoreMessage(QtWarningMsg, qPrintable(links.link() + ": back; pad input resumes"));
        QCOMPARE(::chmod(local(node), 0660), 0);
        QTRY_COMPARE(restored.size(), 1);
        QCOMPARE(script->applied.back().BaudRate, br38400);
        QCOMPARE(script->openedPath, local(links.link()).toStdString());
    }

    // The number a link left behind names goes to the next terminal opened anywhere, by
    // this program or another: only a link made again leads to a pad.
    void aLinkLeftToAPseudoTerminalWaitsToBeMadeAgain_data()
    {
        QTest::addColumn<QString>("remake");
        QTest::newRow("made again") << "link";
        QTest::newRow("a new link renamed over it") << "rename";
        QTest::newRow("made again in a new folder") << "folder";
    }

    void aLinkLeftToAPseudoTerminalWaitsToBeMadeAgain()
    {
        QFETCH(QString, remake);
        LinkedPort linked;
        const LinkFolder& links = linked.links;
        Receiver receiver;
        receiver.attach(linked.port);
        linked.port.SetConnected(true);
        const QString number = linked.pty->path();
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(links.link() + ": the device went away (hang-up); "
                                                       "waiting for it to come back"));
        linked.pty->unplug();
        QTRY_COMPARE(linked.lost.size(), 1);
        QVERIFY(QFileInfo(links.link()).isSymLink());

        // Terminals opened until the number is in use again, by this test or another program.
        std::vector<std::unique_ptr<Pty>> terminals;
        while (!QFileInfo::exists(links.link()) && terminals.size() < 256)
            terminals.push_back(std::make_unique<Pty>());
        QVERIFY(QFileInfo::exists(links.link()));
        settle();
        QVERIFY(linked.port.waitingForDevice());
        QCOMPARE(linked.restored.size(), 0);

        // Under the same number where it came back to this test.
        if (terminals.empty() || terminals.back()->path() != number)
            terminals.push_back(std::make_unique<Pty>());
        const Pty& pad = *terminals.back();
        QTest::ignoreMessage(QtWarningMsg, qPrintable(links.link() + ": back; pad input resumes"));
        if (remake == "rename") {
            const QString made = links.folder() + QStringLiteral("/.tmp-link");
            QVERIFY(QFile::link(pad.path(), made));
            QCOMPARE(::rename(local(made), local(links.link())), 0);
        } else {
            links.unplug(remake == "folder");
            links.plug(pad.path());
        }
        QTRY_COMPARE(linked.restored.size(), 1);
        pad.send("\xEE");
        QTRY_COMPARE(receiver.bytes, std::string("\xEE"));
    }

    // A wait that cannot begin says what the system refused, and the port stays as a
    // lost line that is not waited for: the user can still disconnect.
    void aWaitThatCannotBeginSaysWhy_data()
    {
        QTest::addColumn<bool>("instance"); // the inotify instance, else the folder's watch
        QTest::addColumn<int>("error");
        QTest::newRow("no permission to watch the folder") << false << EACCES;
        QTest::newRow("the user's watches are used up") << false << ENOSPC;
        QTest::newRow("no inotify instance left") << true << EMFILE;
    }

    void aWaitThatCannotBeginSaysWhy()
    {
        QFETCH(bool, instance);
        QFETCH(int, error);
        LinkedPort linked;
        linked.port.SetConnected(true);
        if (instance)
            g_refusedInstance = error;
        else
            g_refusedWatches[local(linked.links.folder())] = error;
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(linked.links.link() +
                                        ": the device went away (hang-up); cannot watch for it "
                                        "to come back: " +
                                        QString::fromLocal8Bit(std::strerror(error)) +
                                        "; no more pad input until you reconnect"));
        linked.pty->unplug();
        QTRY_COMPARE(linked.lost.size(), 1);
        const QList<QVariant> lost = linked.lost.first();
        QCOMPARE(lost.at(3).toBool(), false);
        QCOMPARE(lost.at(4).toInt(), error);
        QVERIFY(!linked.port.waitingForDevice());
        QVERIFY(linked.port.Connected());
        linked.port.SetConnected(false);
        QVERIFY(!linked.port.Connected());
    }

    // Its number goes to the next terminal opened, which must not be read as a pad.
    void aPseudoTerminalNamedDirectlyIsNotWaitedFor()
    {
        auto pty = std::make_unique<Pty>();
        TComPort port;
        new PortMessages(port);
        QSignalSpy lost(&port, &TComPort::lineLost);
        port.SetPort(pty->path());
        port.SetConnected(true);
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(pty->path() + ": the device went away (hang-up); no more "
                                                      "pad input until you reconnect"));
        pty->unplug();
        QTRY_COMPARE(lost.size(), 1);
        QVERIFY(!port.waitingForDevice());
        QVERIFY(port.Connected());
        port.SetConnected(false);
        QVERIFY(!port.Connected());
    }

    void aFailingHandlerIsNotWaitedFor()
    {
        auto device = std::make_unique<FakeSerialDevice>();
        FakeSerialDevice* fake = device.get();
        TComPort port(nullptr, std::move(device));
        new PortMessages(port);
        port.OnRxChar = [](QObject*, int) { throw std::runtime_error("decoder broke"); };
        port.SetConnected(true);
        QTest::ignoreMessage(QtWarningMsg,
                             "/dev/ttyS7: decoder broke; no more pad input until you reconnect");
        QSignalSpy lost(&port, &TComPort::lineLost);
        fake->feed("\xFE");
        QTRY_COMPARE(lost.size(), 1);
        QVERIFY(!port.waitingForDevice());
        QVERIFY(port.Connected());
        port.SetConnected(false);
        QVERIFY(!port.Connected());
    }
};

QTEST_GUILESS_MAIN(ReplugTest)
#include "tst_Replug.moc"
