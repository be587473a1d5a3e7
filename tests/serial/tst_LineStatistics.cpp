// SPDX-License-Identifier: MIT
// The line check's figures and verdict, on timelines told by a clock of the test's own.
#include "serial/LineStatistics.h"
#include "support/StrictWarnings.h"

#include <QtTest>
#include <string>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A scripted run for the statistics: byte arrivals in milliseconds after the start, the end time,
// and the error counters read at the start and the end. Both counters default to present zero
// counts.
struct Timeline
{
    std::vector<std::pair<int, std::string>> arrivals; // milliseconds after the start
    int endMs = 3000;
    std::optional<LineErrorCounts> countersAtStart = LineErrorCounts{};
    std::optional<LineErrorCounts> countersAtEnd = LineErrorCounts{};

    // bytes every everyMs from fromMs until before toMs, cycling through pattern.
    Timeline& stream(int fromMs, int toMs, int everyMs, const std::string& pattern)
    {
        // Arrivals fall at fromMs, fromMs + everyMs and so on, stopping before toMs, one byte
        // each, taken from the pattern in turn. stream(0, 3000, 1, kPad) gives 3000 arrivals at 0
        // through 2999 ms. The pattern must not be empty, because the index wraps modulo its size.
        std::size_t next = 0;
        for (int ms = fromMs; ms < toMs; ms += everyMs) {
            arrivals.emplace_back(ms, std::string(1, pattern[next]));
            next = (next + 1) % pattern.size();
        }
        return *this;
    }
    Timeline& at(int ms, const std::string& bytes)
    {
        arrivals.emplace_back(ms, bytes);
        return *this;
    }
    Timeline& ending(int ms)
    {
        endMs = ms;
        return *this;
    }
    Timeline& counters(std::optional<LineErrorCounts> start, std::optional<LineErrorCounts> end)
    {
        countersAtStart = start;
        countersAtEnd = end;
        return *this;
    }
};

QString hexList(const std::vector<std::uint8_t>& values)
{
    // Two-digit lowercase hex joined by spaces, so bytes 0xef, 0xfe and 0xff give "ef fe ff".
    QStringList words;
    for (const std::uint8_t value : values)
        words << QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0'));
    return words.join(QLatin1Char(' '));
}

const std::string kPad = "\xff\xff\xff\xfe\xff\xef";

} // namespace

Q_DECLARE_METATYPE(Timeline)
Q_DECLARE_METATYPE(LineVerdict)

class LineStatisticsTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(); }

    void figuresAndVerdict_data()
    {
        QTest::addColumn<Timeline>("timeline");
        QTest::addColumn<LineVerdict>("verdict");
        QTest::addColumn<QString>("values");
        QTest::addColumn<int>("otherValues");
        QTest::addColumn<int>("openingMs");
        QTest::addColumn<int>("longestMs");
        QTest::addColumn<int>("perSecond"); // rounded

        QTest::newRow("silence") << Timeline{} << LineVerdict::nothingArrived << "" << 0 << 3000
                                 << 0 << 0;
        QTest::newRow("a pad streaming from the start")
            << Timeline{}.stream(0, 3000, 1, kPad) << LineVerdict::padBytes << "ef fe ff" << 0 << 0
            << 1 << 1000;
        // The board's bootloader holds the line quiet for a second after the port opens.
        QTest::newRow("a board that resets on opening")
            << Timeline{}.stream(1000, 3000, 2, kPad) << LineVerdict::padBytes << "ef fe ff" << 0
            << 1000 << 2 << 500;
        QTest::newRow("a pad that stops: the silence since the last byte counts")
            << Timeline{}.stream(0, 500, 1, kPad) << LineVerdict::padBytes << "ef fe ff" << 0 << 0
            << 2501 << 167;
        QTest::newRow("a hole in the stream")
            << Timeline{}.stream(0, 1000, 1, kPad).stream(1300, 3000, 1, kPad)
            << LineVerdict::padBytes << "ef fe ff" << 0 << 0 << 301 << 900;
        QTest::newRow("a pad that sends on change only")
            << Timeline{}.at(400, "\xfe").at(700, "\xff").at(2000, "\xfe\xff")
            << LineVerdict::padBytes << "fe ff" << 0 << 400 << 1300 << 2;
        QTest::newRow("one burst at the very end: the whole run's rate")
            << Timeline{}.at(3000, std::string(300, '\xff')) << LineVerdict::padBytes << "ff" << 0
            << 3000 << 0 << 100;

        const LineErrorCounts framing{3, 0, 0, 0, 0};
        const LineErrorCounts parity{0, 1, 0, 0, 0};
        QTest::newRow("framing errors")
            << Timeline{}.stream(0, 3000, 1, kPad).counters(LineErrorCounts{}, framing)
            << LineVerdict::wrongRateOrFraming << "ef fe ff" << 0 << 0 << 1 << 1000;
        QTest::newRow("parity errors")
            << Timeline{}.stream(0, 3000, 1, kPad).counters(LineErrorCounts{}, parity)
            << LineVerdict::wrongRateOrFraming << "ef fe ff" << 0 << 0 << 1 << 1000;
        QTest::newRow("errors counted before the check are not the run's")
            << Timeline{}.stream(0, 3000, 1, kPad).counters(framing, framing)
            << LineVerdict::padBytes << "ef fe ff" << 0 << 0 << 1 << 1000;
        QTest::newRow("overruns and breaks are no framing error")
            << Timeline{}
                   .stream(0, 3000, 1, kPad)
                   .counters(LineErrorCounts{}, LineErrorCounts{0, 0, 4, 2, 1})
            << LineVerdict::padBytes << "ef fe ff" << 0 << 0 << 1 << 1000;
        QTest::newRow("counters not reported")
            << Timeline{}.stream(0, 3000, 1, kPad).counters(std::nullopt, std::nullopt)
            << LineVerdict::padBytes << "ef fe ff" << 0 << 0 << 1 << 1000;
        // Wrong rates turn pad bytes into anything, text included: the rate comes first.
        QTest::newRow("text with framing errors")
            << Timeline{}.stream(0, 3000, 1, "255\r\n").counters(LineErrorCounts{}, framing)
            << LineVerdict::wrongRateOrFraming << "0a 0d 32 35" << 0 << 0 << 1 << 1000;

        QTest::newRow("a number printed per line")
            << Timeline{}.stream(0, 3000, 1, "255\r\n") << LineVerdict::text << "0a 0d 32 35" << 0
            << 0 << 1 << 1000;
        QTest::newRow("numbers printed without line ends")
            << Timeline{}.stream(0, 3000, 1, "254255") << LineVerdict::text << "32 34 35" << 0 << 0
            << 1 << 1000;
        QTest::newRow("words with a glitch")
            << Timeline{}.stream(0, 3000, 1, "A pressed\n\x80" + std::string(10, ' '))
            << LineVerdict::text << "0a 20 41 64 65 70 72 73" << 1 << 0 << 1 << 1000;
        // Right and A held: the byte is '~', printable, but no printout looks like that.
        QTest::newRow("a pad held on one printable state")
            << Timeline{}.stream(0, 3000, 1, "\x7e") << LineVerdict::padBytes << "7e" << 0 << 0 << 1
            << 1000;

        QTest::newRow("all zero") << Timeline{}.stream(0, 3000, 1, std::string(1, '\0'))
                                  << LineVerdict::allPressed << "00" << 0 << 0 << 1 << 1000;
        QTest::newRow("mostly zero") << Timeline{}.stream(0, 3000, 1, std::string("\0\0\0\x10", 4))
                                     << LineVerdict::allPressed << "00 10" << 0 << 0 << 1 << 1000;
        QTest::newRow("half zero is a player holding everything")
            << Timeline{}.stream(0, 3000, 1, std::string("\0\xff", 2)) << LineVerdict::padBytes
            << "00 ff" << 0 << 0 << 1 << 1000;

        std::string many;
        // Byte 0xf0 + v is repeated 12 - v times, from twelve copies of f0 down to one of fb, so
        // the eight most frequent are shown and the four rarest go to otherValues.
        for (int value = 0; value < 12; ++value)
            many +=
                std::string(static_cast<std::size_t>(12 - value), static_cast<char>(0xf0 + value));
        QTest::newRow("more values than shown: the rarest fall off")
            << Timeline{}.stream(0, 3000, 1, many) << LineVerdict::padBytes
            << "f0 f1 f2 f3 f4 f5 f6 f7" << 4 << 0 << 1 << 1000;
    }

    void figuresAndVerdict()
    {
        QFETCH(Timeline, timeline);
        QFETCH(LineVerdict, verdict);
        QFETCH(QString, values);
        QFETCH(int, otherValues);
        QFETCH(int, openingMs);
        QFETCH(int, longestMs);
        QFETCH(int, perSecond);

        std::chrono::nanoseconds now = 5s; // any start, not zero
        const std::chrono::nanoseconds origin = now;
        // The clock captures now by reference, so each assignment below moves the time the
        // statistics see; because the origin is 5 s, the expected figures only hold if they are
        // measured from start().
        LineStatistics statistics([&now] { return now; });
        statistics.start(timeline.countersAtStart);
        for (const auto& [ms, bytes] : timeline.arrivals) {
            now = origin + std::chrono::milliseconds(ms);
            statistics.received(bytes);
        }
        now = origin + std::chrono::milliseconds(timeline.endMs);
        // The figures are read at the end time, with the end counters compared against those given
        // to start().
        const LineFigures figures = statistics.figures(timeline.countersAtEnd);

        QCOMPARE(figures.verdict, verdict);
        QCOMPARE(hexList(figures.values), values);
        QCOMPARE(figures.otherValues, otherValues);
        QCOMPARE(figures.elapsed, std::chrono::milliseconds(timeline.endMs));
        QCOMPARE(figures.openingSilence, std::chrono::milliseconds(openingMs));
        QCOMPARE(figures.longestSilence, std::chrono::milliseconds(longestMs));
        QCOMPARE(qRound(figures.samplesPerSecond), perSecond);
        // An error difference exists only when the counters were reported at both ends.
        QCOMPARE(figures.errors.has_value(),
                 timeline.countersAtStart.has_value() && timeline.countersAtEnd.has_value());
    }

    // A check begun again forgets what came before it.
    void startingAgainForgets()
    {
        std::chrono::nanoseconds now = 1s;
        LineStatistics statistics([&now] { return now; });
        // This byte arrives 2 s before start(), so neither it nor the time it marks may appear in
        // the figures.
        statistics.received(std::string(1, '\0'));
        now += 2s;
        statistics.start(LineErrorCounts{7, 7, 0, 0, 0});
        now += 500ms;
        statistics.received("\xff");
        now += 500ms;
        const LineFigures figures = statistics.figures(LineErrorCounts{7, 7, 0, 0, 0});
        QCOMPARE(figures.samples, std::uint64_t{1});
        QCOMPARE(hexList(figures.values), QStringLiteral("ff"));
        // The opening silence is measured from start() at 3 s to the byte at 3.5 s, not from the
        // earlier byte or the clock's first reading.
        QCOMPARE(figures.openingSilence, 500ms);
        QCOMPARE(figures.verdict, LineVerdict::padBytes);
        // Equal counts of 7 at both ends leave a present but all-zero difference.
        QVERIFY(figures.errors == std::optional(LineErrorCounts{}));
    }
};

QTEST_MAIN(LineStatisticsTest)
#include "tst_LineStatistics.moc"
