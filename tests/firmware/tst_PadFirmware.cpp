// SPDX-License-Identifier: MIT
// The pad firmware on a simulated ATmega328P with a simulated NES pad: the byte each
// button state gives, how soon it is on the line, and the line itself. Time is the
// simulated clock's, the same on every run.
//
// simavr's UART departs from the chip in three ways, each corrected here: it counts a
// parity bit in every frame (the board is given the chip's frame time from the
// firmware's own settings), it enables the transmitter at reset (the board clears that,
// so only a firmware that enables it sends), and it frees the transmit buffer only when
// the line is idle (the firmware waits for transmit-complete, which both raise as the
// stop bit ends, so this does not change its timing).
#include "SimulatedBoard.h"
#include "support/StrictWarnings.h"

#include <QtTest>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr std::uint64_t cyclesPerMs = SimulatedBoard::hz / 1000;

QString pressedNames(std::uint8_t state)
{
    static const char* const names[] = {"A", "B", "Select", "Start", "Up", "Down", "Left", "Right"};
    QStringList pressed;
    for (int bit = 0; bit < 8; ++bit) {
        if (!(state & (1 << bit)))
            pressed << names[bit];
    }
    return pressed.isEmpty() ? QStringLiteral("none") : pressed.join('+');
}

} // namespace

class PadFirmwareTest : public QObject
{
    Q_OBJECT

    SimulatedBoard::Pins pins_;
    std::unique_ptr<SimulatedBoard> board_;
    std::vector<SimulatedBoard::Byte> bytes_;
    std::uint8_t previous_ = 0xff;
    std::uint64_t fastest_ = ~0ull, slowest_ = 0;

    std::unique_ptr<SimulatedBoard> makeBoard(std::vector<SimulatedBoard::Byte>& into)
    {
        auto board = std::make_unique<SimulatedBoard>(KESTRAFIN_FIRMWARE_ELF, pins_);
        board->onByte([&into](const SimulatedBoard::Byte& byte) { into.push_back(byte); });
        return board;
    }

private slots:
    void initTestCase()
    {
        std::string why;
        QVERIFY2(SimulatedBoard::readPins(KESTRAFIN_FIRMWARE_README, pins_, why), why.c_str());
        board_ = makeBoard(bytes_);
        QVERIFY2(board_->ok(), board_->error().c_str());
    }
    void init() { failOnUnexpectedWarnings(); }

    void startsAt9600Baud8N1Within100ms()
    {
        std::vector<SimulatedBoard::Byte> bytes;
        auto board = makeBoard(bytes);
        QVERIFY2(board->ok(), board->error().c_str());
        QVERIFY(board->runUntil(100 * cyclesPerMs));
        QVERIFY2(!bytes.empty(), "nothing sent within 100 ms of reset");
        QCOMPARE(bytes.front().value, std::uint8_t(0xff)); // the pad holds nothing
        QVERIFY(board->transmitterEnabled());
        QCOMPARE(board->frameFormat(), std::string("8N1"));
        // Within 1 % of 9600 baud, where both ends of a line still agree.
        const double baud = double(SimulatedBoard::hz) / double(board->bitCycles());
        QVERIFY2(baud > 9600 * 0.99 && baud < 9600 * 1.01, qPrintable(QString::number(baud)));
    }

    void keepsTheLineBusy()
    {
        std::vector<SimulatedBoard::Byte> bytes;
        auto board = makeBoard(bytes);
        QVERIFY(board->runUntil(1000 * cyclesPerMs));
        QVERIFY2(bytes.size() >= 900, qPrintable(QString::number(bytes.size())));
        // Never a byte before the one ahead of it has left.
        for (std::size_t i = 1; i < bytes.size(); ++i)
            QVERIFY(bytes[i].cycle - bytes[i - 1].cycle >= board->frameCycles());
    }

    // Rows run in order on one board, each a change from the state of the row before.
    void everyStateReachesTheLine_data()
    {
        QTest::addColumn<int>("state");
        for (int state = 0; state < 256; ++state)
            QTest::addRow("%02x %s", state, qPrintable(pressedNames(std::uint8_t(state)))) << state;
    }
    void everyStateReachesTheLine()
    {
        QFETCH(int, state);
        const auto wanted = std::uint8_t(state);
        SimulatedBoard& board = *board_;
        // A change at a different point of the firmware's sampling cycle for every row.
        QVERIFY(board.runUntil(board.cycle() + std::uint64_t(state) * 1031 % 17300));
        bytes_.clear();
        const std::uint64_t change = board.cycle();
        board.setButtons(wanted);

        const auto firstNew = [&] {
            return std::find_if(bytes_.begin(), bytes_.end(),
                                [&](const SimulatedBoard::Byte& b) { return b.value == wanted; });
        };
        while (firstNew() == bytes_.end() || bytes_.end() - firstNew() < 4) {
            QVERIFY2(board.cycle() - change < 10 * cyclesPerMs, "the state never reached the line");
            QVERIFY(board.runUntil(board.cycle() + cyclesPerMs / 10));
        }
        const auto first = firstNew();
        for (auto b = bytes_.begin(); b != first; ++b)
            QCOMPARE(b->value, previous_); // what the line held before the change
        for (auto b = first; b != bytes_.end(); ++b)
            QCOMPARE(b->value, wanted);
        // On the line when its stop bit ends: the transmitter waits up to a bit for its
        // clock, then sends the frame.
        const std::uint64_t latency =
            first->cycle + board.bitCycles() + board.frameCycles() - change;
        QVERIFY2(latency <= 3 * cyclesPerMs, qPrintable(QString::number(latency)));
        fastest_ = std::min(fastest_, latency);
        slowest_ = std::max(slowest_, latency);
        previous_ = wanted;
    }

    void cleanupTestCase()
    {
        if (slowest_ > 0)
            std::printf("change to stop bit: %.0f to %.0f us of simulated time\n",
                        double(fastest_) * 1e6 / SimulatedBoard::hz,
                        double(slowest_) * 1e6 / SimulatedBoard::hz);
    }
};

QTEST_GUILESS_MAIN(PadFirmwareTest)
#include "tst_PadFirmware.moc"
