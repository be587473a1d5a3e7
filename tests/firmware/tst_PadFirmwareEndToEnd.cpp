// SPDX-License-Identifier: MIT
// The pad firmware on a simulated board, its UART bridged to a pseudo-terminal, and the
// real kestrafin binary on that line with a focused window recording keys on a private
// X server: buttons pressed on the simulated pad type their letters, and letting go
// releases them.
#include "SimulatedBoard.h"
#include "support/Pty.h"
#include "support/RecordedKeys.h"
#include "support/StrictWarnings.h"
#include "support/X11Probe.h"
#include "support/XvfbTestMain.h"

#include <QGuiApplication>
#include <QProcess>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

std::string g_display;

QString keyText(const std::vector<X11Probe::Key>& keys)
{
    QStringList s;
    for (const auto& k : keys)
        s << QStringLiteral("%1%2").arg(k.down ? '+' : '-').arg(k.letter);
    return s.join(' ');
}

// The simulated board with its UART on the far end of a pseudo-terminal, run on a
// thread of its own no faster than the board's own clock, so the line carries bytes at
// the pace a real board sends them.
class BoardOnALine
{
public:
    explicit BoardOnALine(const SimulatedBoard::Pins& pins) : board(KESTRAFIN_FIRMWARE_ELF, pins)
    {
        // Raw, as the program will set it, and never blocking the board: what nobody
        // reads is lost, as on a real line.
        termios tio{};
        ::tcgetattr(pty.master(), &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(pty.master(), TCSANOW, &tio);
        ::fcntl(pty.master(), F_SETFL, ::fcntl(pty.master(), F_GETFL) | O_NONBLOCK);
        board.onByte([this](const SimulatedBoard::Byte& byte) {
            const char value = static_cast<char>(byte.value);
            (void)!::write(pty.master(), &value, 1);
        });
        if (board.ok() && pty.ok())
            thread_ = std::thread([this] { run(); });
    }
    ~BoardOnALine()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    BoardOnALine(const BoardOnALine&) = delete;
    BoardOnALine& operator=(const BoardOnALine&) = delete;

    bool running() const { return thread_.joinable() && !failed_; }

    Pty pty;
    SimulatedBoard board;

private:
    void run()
    {
        using namespace std::chrono;
        const auto start = steady_clock::now();
        const std::uint64_t slice = SimulatedBoard::hz / 1000;
        while (!stop_) {
            if (!board.runUntil(board.cycle() + slice)) {
                failed_ = true;
                return;
            }
            std::this_thread::sleep_until(
                start + nanoseconds(board.cycle() * 1000000000 / SimulatedBoard::hz));
        }
    }

    std::atomic<bool> stop_{false}, failed_{false};
    std::thread thread_;
};

} // namespace

class PadFirmwareEndToEndTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<BoardOnALine> line_;
    std::unique_ptr<X11Probe> probe_;
    QProcess program_;
    unsigned long window_ = 0;

    std::vector<X11Probe::Key> keysWithin(int ms, std::size_t atLeast)
    {
        return ::keysWithin(*probe_, ms, atLeast);
    }

private slots:
    void initTestCase()
    {
        SimulatedBoard::Pins pins;
        std::string why;
        QVERIFY2(SimulatedBoard::readPins(KESTRAFIN_FIRMWARE_README, pins, why), why.c_str());
        line_ = std::make_unique<BoardOnALine>(pins);
        QVERIFY2(line_->board.ok(), line_->board.error().c_str());
        QVERIFY(line_->running());
        probe_ = std::make_unique<X11Probe>(g_display);
        QVERIFY(probe_->ok());

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QString::fromStdString(g_display));
        env.insert("QT_QPA_PLATFORM", "xcb");
        program_.setProcessEnvironment(env);
        program_.setProgram(QStringLiteral(KESTRAFIN_BINARY));
        program_.setArguments({"--port", line_->pty.path(), "--connect"});
        program_.start();
        QTRY_VERIFY_WITH_TIMEOUT((window_ = probe_->findWindow("Kestrafin - by Orrendal")) != 0,
                                 15000);
        probe_->focusRecorder();
    }
    void init() { failOnUnexpectedWarnings(); }

    // Rows run in order on one program, each starting with nothing pressed. The board
    // sends its state all the time, so a press that comes before the port is open is
    // typed once it is.
    void buttonsTypeTheirLetters_data()
    {
        QTest::addColumn<QList<int>>("states");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("A") << QList<int>{0xfe, 0xff} << QStringList{"+a", "-a"};
        QTest::newRow("Up and Right together")
            << QList<int>{0x6f, 0xff} << QStringList{"+u +r", "-u -r"};
        QTest::newRow("all eight")
            << QList<int>{0x00, 0xff}
            << QStringList{"+a +b +s +t +u +d +l +r", "-a -b -s -t -u -d -l -r"};
        QTest::newRow("B held while A lets go")
            << QList<int>{0xfc, 0xfd, 0xff} << QStringList{"+a +b", "-a", "-b"};
        QTest::newRow("Select, then Start")
            << QList<int>{0xfb, 0xf7, 0xff} << QStringList{"+s", "-s +t", "-t"};
    }
    void buttonsTypeTheirLetters()
    {
        QFETCH(QList<int>, states);
        QFETCH(QStringList, keys);
        for (int i = 0; i < states.size(); ++i) {
            line_->board.setButtons(static_cast<std::uint8_t>(states[i]));
            const auto expected = static_cast<std::size_t>(keys[i].count(' ') + 1);
            QCOMPARE(keyText(keysWithin(15000, expected)), keys[i]);
        }
        QVERIFY(line_->running());
    }

    void cleanupTestCase()
    {
        if (program_.state() != QProcess::NotRunning) {
            if (window_)
                probe_->requestClose(window_);
            if (!program_.waitForFinished(15000))
                program_.kill();
            program_.waitForFinished();
        }
        if (probe_)
            QTRY_COMPARE_WITH_TIMEOUT(probe_->lettersDown(), std::string(), 15000);
    }
};

int main(int argc, char* argv[])
{
    return runOnPrivateXvfb<PadFirmwareEndToEndTest>(argc, argv, g_display);
}

#include "tst_PadFirmwareEndToEnd.moc"
