// SPDX-License-Identifier: MIT
// The real binary with pointer words on a private X server, read back from the server:
// where the pointer goes, the button events a window under it receives, the wheel, and
// no button left down on any end.
#include "fixtures/e2e/Program.h"
#include "support/Pty.h"
#include "support/StrictWarnings.h"
#include "support/X11PointerProbe.h"
#include "support/XvfbTestMain.h"

#include <QElapsedTimer>
#include <QtTest>
#include <cmath>
#include <csignal>
#include <memory>

namespace {

using namespace programUnderTest;

const QString kMap =
    QStringLiteral("U=pointer:up,D=pointer:down,L=pointer:left,R=pointer:right,"
                   "A=click:left,B=click:right,Select=click:middle,Start=wheel:up");

// Right of the program's window: a press there reaches the recorder, not our window.
const QRect kRecorded(kOrigin.x() + 400, 0, kScreenW - kOrigin.x() - 400, kScreenH);
const QPoint kClickSpot = kRecorded.center();

struct Position
{
    int x = 0;
    int y = 0;
};

Position positionOf(X11PointerProbe& pointer)
{
    Position p;
    pointer.position(p.x, p.y);
    return p;
}

// Waits until the pointer has stayed put for 300 ms; returns where.
Position restingPosition(X11PointerProbe& pointer)
{
    Position last = positionOf(pointer);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 15000) {
        QTest::qWait(300);
        const Position now = positionOf(pointer);
        if (now.x == last.x && now.y == last.y)
            break;
        last = now;
    }
    return last;
}

// Holds the buttons of sample for about a second, the pad sending it now and then;
// returns how long the press lasted on this side.
double holdForASecond(const Pty& pty, const char* sample)
{
    QElapsedTimer held;
    held.start();
    while (held.elapsed() < 1000) {
        pty.send(sample);
        QTest::qWait(100);
    }
    pty.send("\xFF");
    return static_cast<double>(held.elapsed()) / 1000.0;
}

} // namespace

class PointerWordsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Pty> pty_;
    std::unique_ptr<Program> app_;
    std::unique_ptr<X11PointerProbe> pointer_;
    QString buttons_; // what the recorder has seen in the current test

    QString buttonsSeen()
    {
        const std::string more = pointer_->takeButtons();
        if (!more.empty())
            buttons_ += (buttons_.isEmpty() ? "" : " ") + QString::fromStdString(more);
        return buttons_;
    }

    // The shared program's window would lie under a later one's of the same title.
    bool closeShared()
    {
        if (!app_)
            return true;
        app_->probe->requestClose(app_->window);
        const bool clean = app_->exitsCleanly(15000);
        app_.reset();
        return clean;
    }

private slots:
    void initTestCase()
    {
        pty_ = std::make_unique<Pty>();
        app_ = std::make_unique<Program>(
            QStringList{"--port", pty_->path(), "--connect", "--map", kMap});
        QVERIFY(app_->waitForWindow());
        app_->probe->focusRecorder();
        QVERIFY(app_->waitForConnection());
        app_->probe->focusRecorder();
        pointer_ = std::make_unique<X11PointerProbe>(g_display);
        QVERIFY(pointer_->ok());
        pointer_->cover(kRecorded.x(), kRecorded.y(), kRecorded.width(), kRecorded.height());
    }

    // A failed row's program is killed: what it held must not spoil the next.
    void cleanup()
    {
        if (QTest::currentTestFailed())
            X11PointerProbe(g_display).releaseAllButtons();
    }

    void init()
    {
        failOnUnexpectedWarnings();
        buttons_.clear();
        if (pointer_)
            pointer_->takeButtons();
    }

    // Speeds are printed; what holds on a loaded machine is asserted: the pointer moves
    // the right way, along one axis only, or as far on both along a diagonal. Each row
    // starts where the screen leaves it the most room.
    void motion_data()
    {
        QTest::addColumn<QByteArray>("sample");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::newRow("right") << QByteArray("\x7F") << 1 << 0;
        QTest::newRow("left") << QByteArray("\xBF") << -1 << 0;
        QTest::newRow("up") << QByteArray("\xEF") << 0 << -1;
        QTest::newRow("down") << QByteArray("\xDF") << 0 << 1;
        QTest::newRow("down and right") << QByteArray("\x5F") << 1 << 1;
        QTest::newRow("up and left") << QByteArray("\xAF") << -1 << -1;
    }
    void motion()
    {
        QFETCH(QByteArray, sample);
        QFETCH(int, x);
        QFETCH(int, y);
        const auto from = [](int direction, int size) {
            return direction > 0 ? 0 : direction < 0 ? size - 1 : size / 2;
        };
        const Position start{from(x, kScreenW), from(y, kScreenH)};
        pointer_->moveTo(start.x, start.y);
        QTRY_VERIFY(positionOf(*pointer_).x == start.x && positionOf(*pointer_).y == start.y);
        const double seconds = holdForASecond(*pty_, sample.constData());
        const Position end = restingPosition(*pointer_);
        const int dx = end.x - start.x, dy = end.y - start.y;
        const double way = std::hypot(dx, dy);
        qInfo("held %.2f s: moved %d, %d (%.0f px along the way, %.0f px a second; 450 px "
              "expected for 1 s)",
              seconds, dx, dy, way, way / seconds);
        QVERIFY2(end.x > 0 && end.x < kScreenW - 1 && end.y > 0 && end.y < kScreenH - 1,
                 "the pointer reached the screen's edge: the hold lasted far too long");
        QVERIFY(dx * x > 0 || (x == 0 && dx == 0));
        QVERIFY(dy * y > 0 || (y == 0 && dy == 0));
        if (x && y)
            QVERIFY2(std::abs(std::abs(dx) - std::abs(dy)) <= 2,
                     "a diagonal moves as far on both axes");
        QCOMPARE(buttonsSeen(), QString());
    }

    void buttons_data()
    {
        QTest::addColumn<QByteArray>("sample");
        QTest::addColumn<int>("button");
        QTest::newRow("A: left") << QByteArray("\xFE") << 1;
        QTest::newRow("Select: middle") << QByteArray("\xFB") << 2;
        QTest::newRow("B: right") << QByteArray("\xFD") << 3;
    }
    void buttons()
    {
        QFETCH(QByteArray, sample);
        QFETCH(int, button);
        pointer_->moveTo(kClickSpot.x(), kClickSpot.y());
        pty_->send(sample.constData());
        const QString pressed = QStringLiteral("+%1").arg(button);
        QTRY_COMPARE_WITH_TIMEOUT(buttonsSeen(), pressed, 15000);
        QCOMPARE(pointer_->buttonsDown(), std::to_string(button));
        // The pad repeats its state: the button stays down, nothing more is sent.
        pty_->send(sample.constData());
        QTest::qWait(200);
        QCOMPARE(buttonsSeen(), pressed);
        pty_->send("\xFF");
        QTRY_COMPARE_WITH_TIMEOUT(buttonsSeen(), pressed + QStringLiteral(" -%1").arg(button),
                                  15000);
        QCOMPARE(pointer_->buttonsDown(), std::string());
    }

    // A notch at once, then ten a second while held: counted and printed.
    void wheel()
    {
        pointer_->moveTo(kClickSpot.x(), kClickSpot.y());
        pty_->send("\xF7");
        QTRY_COMPARE_WITH_TIMEOUT(buttonsSeen(), QStringLiteral("+4 -4"), 15000);
        const double seconds = holdForASecond(*pty_, "\xF7");
        restingPosition(*pointer_);
        QTest::qWait(300); // nothing more once let go
        const QStringList events = buttonsSeen().split(' ');
        qInfo("held %.2f s: %lld notches (one at once, then 10 a second)", seconds,
              static_cast<long long>(events.count("+4")));
        QVERIFY(events.count("+4") > 1);
        QCOMPARE(events.count("+4"), events.count("-4"));
        QCOMPARE(events.count("+4") + events.count("-4"), events.size());
    }

    // Before the next, whose window would lie over this one's.
    void theSharedProgramCloses()
    {
        QVERIFY(app_);
        pointer_->moveTo(kClickSpot.x(), kClickSpot.y());
        pty_->send("\xFE");
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(pointer_->buttonsDown()),
                                  QStringLiteral("1"), 15000);
        QVERIFY(closeShared());
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(pointer_->buttonsDown()), QString(),
                                  15000);
        pointer_.reset();
    }

    // No button stays down, however the program's use of the pad ends.
    void nothingLeftDown_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("SIGTERM") << "term";
        QTest::newRow("window closed") << "close";
        QTest::newRow("cable pulled") << "unplug";
    }
    void nothingLeftDown()
    {
        QFETCH(QString, end);
        QVERIFY(closeShared()); // when run alone
        Pty pty;
        // Not the left button: the disconnecting click is the probe's left button.
        Program app({"--port", pty.path(), "--connect", "--map",
                     "B=click:middle,Select=click:right,Start=wheel:down"});
        QVERIFY(app.waitForWindow());
        app.probe->focusRecorder();
        QVERIFY(app.waitForConnection());
        app.probe->focusRecorder();
        X11PointerProbe pointer(g_display);
        // Over the bare screen: nothing there grabs the pointer as the buttons go down.
        pointer.moveTo(kClickSpot.x(), kClickSpot.y());
        // B, Select and Start, sent as a pad sends: again and again.
        const auto downAsSent = [&] {
            pty.send("\xF1");
            return QString::fromStdString(pointer.buttonsDown());
        };
        QTRY_COMPARE_WITH_TIMEOUT(downAsSent(), QStringLiteral("2 3"), 15000);
        if (end == "term") {
            ::kill(static_cast<pid_t>(app.process.processId()), SIGTERM);
        } else if (end == "close") {
            app.probe->requestClose(app.window);
        } else {
            pty.unplug();
        }
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(pointer.buttonsDown()), QString(), 15000);
        if (end == "term" || end == "close") {
            // It may have ended while the wait above ran the event loop.
            if (app.process.state() != QProcess::NotRunning)
                QVERIFY(app.process.waitForFinished(15000));
            QCOMPARE(app.process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(app.process.exitCode(), 0);
        }
        // Nothing presses again afterwards.
        QTest::qWait(300);
        QCOMPARE(pointer.buttonsDown(), std::string());
    }
};

int main(int argc, char* argv[])
{
    return runOnPrivateXvfb<PointerWordsTest>(argc, argv, g_display);
}

#include "tst_PointerWords.moc"
