// SPDX-License-Identifier: MIT
// The record of held keys shared by the copies on one display, with the other copy a
// child process that takes its own slot, acts, and then lives on or is killed.
#include "keys/SharedKeyRecord.h"
#include "support/StrictWarnings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <functional>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Only a display name: no X server is involved, as the record is found by that name.
constexpr const char* kDisplay = ":7";
constexpr unsigned kKey = 38;
// A keycode that the spare tests bind to a keysym.
constexpr unsigned kSpare = 200;
constexpr unsigned kButton = 1; // X's left button
// Two different keysyms, so one copy can want a binding that differs from the other's.
constexpr std::uint32_t kF13 = 0xffca, kF14 = 0xffcb;

// Another copy of the program: a child with a slot of its own, which does what act
// says and then waits to be killed.
class OtherCopy
{
public:
    // Forks; the child opens its own slot, runs act, sends one byte down the pipe and pauses for
    // ever, and the parent blocks on that byte, so act has finished when the constructor returns.
    explicit OtherCopy(const std::function<void(SharedKeyRecord&)>& act)
    {
        // If the pipe cannot be made, the pid stays -1 and started() is false.
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        // When fork fails, pid_ is -1: the child branch is skipped and the short-circuit below
        // never reads.
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            std::string why;
            // Opened in the child, so it takes a slot that belongs to the child's pid.
            std::unique_ptr<SharedKeyRecord> record = SharedKeyRecord::open(kDisplay, why);
            if (!record)
                ::_exit(2);
            act(*record);
            const char byte = 1;
            [[maybe_unused]] const ssize_t n = ::write(ready[1], &byte, 1);
            // Keeps the child, and so its slot and holds, alive until kill() sends SIGKILL.
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char byte = 0;
        // The parent closes its own write end first, so a child that exits early (code 2 or 3)
        // gives end-of-file: read returns 0 and started_ is false.
        started_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    // A test that returns early on a failed check still leaves no child behind.
    ~OtherCopy() { kill(); }
    bool started() const { return started_; }
    pid_t pid() const { return pid_; }
    // Reaps the child after SIGKILL and sets pid_ to -1, so a second call, for example from the
    // destructor, does nothing.
    void kill()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    bool started_ = false;
};

} // namespace

class SharedKeyRecordTest : public QObject
{
    Q_OBJECT

private slots:
    // Every test gets a fresh runtime folder, so records left by an earlier test are never seen;
    // the folder it replaces is removed.
    void init()
    {
        failOnUnexpectedWarnings();
        runtime = std::make_unique<QTemporaryDir>();
        qputenv("XDG_RUNTIME_DIR", runtime->path().toLocal8Bit());
    }

    // Keys and pointer buttons alike: the server shares both between the copies.
    void keyUpWaitsForLivingHolders_data()
    {
        QTest::addColumn<bool>("button");
        QTest::addColumn<unsigned>("otherHolds");
        QTest::addColumn<bool>("otherLetsGo");
        QTest::addColumn<bool>("otherKilled");
        // withheld: letGo must report that the code stays down because another living copy holds
        // it.
        QTest::addColumn<bool>("withheld");
        // The same four cases run for keys and for buttons; "holds another" uses the next code up.
        for (const bool button : {false, true}) {
            const unsigned code = button ? kButton : kKey;
            const char* kind = button ? "button" : "key";
            QTest::addRow("%s: the other holds it", kind)
                << button << code << false << false << true;
            QTest::addRow("%s: the other let go first", kind)
                << button << code << true << false << false;
            QTest::addRow("%s: the other holds it and was killed", kind)
                << button << code << false << true << false;
            QTest::addRow("%s: the other holds another", kind)
                << button << code + 1 << false << false << false;
        }
    }

    void keyUpWaitsForLivingHolders()
    {
        QFETCH(bool, button);
        QFETCH(unsigned, otherHolds);
        QFETCH(bool, otherLetsGo);
        QFETCH(bool, otherKilled);
        QFETCH(bool, withheld);
        const unsigned mineHolds = button ? kButton : kKey;
        std::string why;
        const auto mine = SharedKeyRecord::open(kDisplay, why);
        QVERIFY2(mine, why.c_str());
        // The conditional expression picks which hold call is made.
        button ? mine->holdButton(mineHolds) : mine->hold(mineHolds);
        OtherCopy other([&](SharedKeyRecord& record) {
            button ? record.holdButton(otherHolds) : record.hold(otherHolds);
            if (otherLetsGo)
                button ? (void)record.letGoButton(otherHolds) : (void)record.letGo(otherHolds);
        });
        QVERIFY(other.started());
        if (otherKilled)
            other.kill();
        // Only a living copy holding the same code withholds: the other still holds 38, so letGo
        // returns true; once it has let go or been killed, false.
        QCOMPARE(button ? mine->letGoButton(mineHolds) : mine->letGo(mineHolds), withheld);
        // The guardian of a copy that died asks the same, leaving out its own copy.
        const auto observer = SharedKeyRecord::observe(kDisplay);
        QVERIFY(observer);
        const auto heldByOther = [&](pid_t owner) {
            return button ? observer->buttonHeldByOther(otherHolds, owner)
                          : observer->heldByOther(otherHolds, owner);
        };
        // With this test's pid left out, the other copy counts; with the other's pid left out, its
        // own hold never does.
        QCOMPARE(heldByOther(::getpid()), !otherLetsGo && !otherKilled);
        QVERIFY(!heldByOther(other.pid()));
    }

    // Fills every slot (kSlots - 1 here, one in the child), so the next open fails and gives a
    // reason.
    void killedCopysSlotIsTakenAgain()
    {
        std::string why;
        std::vector<std::unique_ptr<SharedKeyRecord>> copies;
        for (int i = 0; i + 1 < SharedKeyRecord::kSlots; ++i) {
            copies.push_back(SharedKeyRecord::open(kDisplay, why));
            QVERIFY2(copies.back(), why.c_str());
        }
        OtherCopy other([](SharedKeyRecord& record) { record.hold(kKey); });
        QVERIFY(other.started());
        QVERIFY(!SharedKeyRecord::open(kDisplay, why));
        QVERIFY(!why.empty());
        // This copy never held kKey, but letGo still reports the other copy's hold.
        QVERIFY(copies.front()->letGo(kKey));
        other.kill();
        const auto reclaimed = SharedKeyRecord::open(kDisplay, why);
        QVERIFY2(reclaimed, why.c_str());
        // Once the holder is dead, its hold no longer withholds, even though its slot was taken
        // again.
        QVERIFY(!copies.front()->letGo(kKey));
    }

    void spareKeycodesAreBoundOneWay_data()
    {
        // The keysym the other copy binds kSpare to; 0 means it binds nothing.
        QTest::addColumn<std::uint32_t>("otherBinds"); // 0: nothing
        QTest::addColumn<bool>("otherReleases");
        QTest::addColumn<bool>("otherKilled");
        QTest::addColumn<std::uint32_t>("wanted");
        QTest::addColumn<bool>("claimed");
        QTest::newRow("free") << 0u << false << false << kF13 << true;
        QTest::newRow("shared for the same keysym") << kF13 << false << false << kF13 << true;
        QTest::newRow("refused for another keysym") << kF14 << false << false << kF13 << false;
        QTest::newRow("released by the other") << kF14 << true << false << kF13 << true;
        QTest::newRow("the other was killed") << kF14 << false << true << kF13 << true;
    }

    void spareKeycodesAreBoundOneWay()
    {
        QFETCH(std::uint32_t, otherBinds);
        QFETCH(bool, otherReleases);
        QFETCH(bool, otherKilled);
        QFETCH(std::uint32_t, wanted);
        QFETCH(bool, claimed);
        std::string why;
        const auto mine = SharedKeyRecord::open(kDisplay, why);
        QVERIFY2(mine, why.c_str());
        // A claim that fails makes the child exit with code 3 before it signals, so started() is
        // false.
        OtherCopy other([&](SharedKeyRecord& record) {
            if (otherBinds != 0 && !record.claimSpare(kSpare, otherBinds))
                ::_exit(3);
            if (otherReleases)
                record.releaseSpare(kSpare);
        });
        QVERIFY(other.started());
        if (otherKilled)
            other.kill();
        // The other's binding is live only when it bound, kept the binding and is still alive.
        const bool othersBinding = otherBinds != 0 && !otherReleases && !otherKilled;
        // spareBoundByOther reports the other's keysym, or 0 when no living copy but this one
        // binds the code.
        QCOMPARE(mine->spareBoundByOther(kSpare, ::getpid()), othersBinding ? otherBinds : 0u);
        QCOMPARE(mine->claimSpare(kSpare, wanted), claimed);
        // Once this copy lets go, the other's binding is the only one.
        mine->releaseSpare(kSpare);
        // When no other binding is live, any keysym may be claimed, kF14 among them.
        QVERIFY(mine->claimSpare(kSpare, othersBinding ? otherBinds : kF14));
    }

    void unusableRuntimeFolderIsRefused_data()
    {
        // A leading '/' is appended to the test's folder, so "/missing" becomes <runtime>/missing;
        // "relative" stays a relative path.
        QTest::addColumn<QString>("runtimeDir"); // relative to the test's folder; "-": unset
        QTest::newRow("unset") << "-";
        QTest::newRow("relative") << "relative";
        QTest::newRow("missing") << "/missing";
        QTest::newRow("a file") << "/file";
        QTest::newRow("the record a symbolic link") << "/linked";
    }

    void unusableRuntimeFolderIsRefused()
    {
        QFETCH(QString, runtimeDir);
        // Made for every row; only the row that points at the linked folder uses them.
        QFile(runtime->filePath("file")).open(QIODevice::WriteOnly);
        QDir(runtime->path()).mkdir("linked");
        // The link bears the record's name for display ":7", pointing at an ordinary file.
        QFile::link(runtime->filePath("file"),
                    runtime->filePath(QStringLiteral("linked/kestrafin-keys-:7")));
        if (runtimeDir == "-")
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR",
                    (runtimeDir.startsWith('/') ? runtime->path() + runtimeDir : runtimeDir)
                        .toLocal8Bit());
        std::string why;
        QVERIFY(!SharedKeyRecord::open(kDisplay, why));
        QVERIFY(!why.empty());
        // observe refuses the same folders as open.
        QVERIFY(!SharedKeyRecord::observe(kDisplay));
    }

    void namesOfOneDisplayShareOneRecord()
    {
        std::string why;
        // Opened as ":7.0" while the child opens ":7": letGo sees the child's hold, so both names
        // reach the same record.
        const auto mine = SharedKeyRecord::open(":7.0", why);
        QVERIFY2(mine, why.c_str());
        OtherCopy other([](SharedKeyRecord& record) { record.hold(kKey); });
        QVERIFY(other.started());
        QVERIFY(mine->letGo(kKey));
        // A different display has a record of its own, where no copy holds kKey.
        const auto elsewhere = SharedKeyRecord::open(":8", why);
        QVERIFY2(elsewhere, why.c_str());
        QVERIFY(!elsewhere->letGo(kKey));
    }

private:
    // Replaced in init() for each test, so it holds the folder XDG_RUNTIME_DIR points at.
    std::unique_ptr<QTemporaryDir> runtime;
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(SharedKeyRecordTest)
#include "tst_SharedKeyRecord.moc"
