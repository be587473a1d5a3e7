// SPDX-License-Identifier: MIT
#include "pad/ButtonMapper.h"
#include "pad/IndicatorPanel.h"
#include "pad/KeyNames.h"
#include "pad/KeySink.h"
#include "pad/Keyboard.h"
#include "pad/SampleHandler.h"
#include "pad/SampleSource.h"
#include "support/StrictWarnings.h"

#include <QtTest>
#include <map>
#include <random>
#include <stdexcept>

namespace {

// Logs colour assignments, key events and the sink's flushes on one timeline, so the
// order of the kinds of effect is visible.
struct Timeline final : IndicatorPanel, KeySink
{
    // Logs the indicator's name with its colour reduced to green, red or other. It also keeps the
    // latest colour for each indicator in colors.
    void setIndicatorColor(Indicator which, TColor color) override
    {
        log.push_back(QStringLiteral("%1=%2").arg(name(which), color == clGreen ? "green"
                                                               : color == clRed ? "red"
                                                                                : "other"));
        colors[which] = color;
    }
    void sendKey(std::uint32_t keysym, bool down) override
    {
        log.push_back(QStringLiteral("%1%2")
                          .arg(down ? '+' : '-')
                          .arg(QString::fromStdString(keysymName(keysym))));
    }
    // Each flush is logged as its own entry, so the log shows where a batch of key events ends.
    void flush() override { log.push_back(QStringLiteral("flush")); }
    // The table is indexed by the enumerator's integer value, so its order must follow
    // Indicator's.
    static QString name(Indicator which)
    {
        static const char* names[] = {"esq", "cim", "dir", "bai", "sel", "str", "A", "B"};
        return QString::fromLatin1(names[static_cast<int>(which)]);
    }
    QStringList log;
    // Being a std::map, colors iterates in Indicator order, not in the order the colours were set.
    std::map<Indicator, TColor> colors;
    // Members are built in declaration order. keyboard, which sends through this Timeline, must
    // come before mapper, which is given it.
    Keyboard keyboard{this};
    ButtonMapper mapper{keyboard};
};

// Whatever the source throws passes through the handler untouched.
struct ReadFailure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Serves bytes from the front of the string on each ReadStr call. It counts the calls, records the
// Count asked for, and throws ReadFailure when fail is set.
struct ScriptedSource final : SampleSource
{
    std::string bytes;
    bool fail = false;
    int lastCount = -1;
    int reads = 0;

    int ReadStr(std::string& Str, int Count) override
    {
        ++reads;
        lastCount = Count;
        if (fail)
            throw ReadFailure("Unable to read from com port");
        // substr clips to what is left, so an empty string yields an empty read and a return of 0.
        Str = bytes.substr(0, static_cast<std::size_t>(Count));
        bytes.erase(0, Str.size());
        return static_cast<int>(Str.size());
    }
};

// Builds the log that one sample must give. A row's button is pressed when its bit is clear, and
// each row logs its colour, then its key. For 0xFE only bit 0x01 is clear, so A is green with "+a"
// and the other seven rows are red with key-ups.
QStringList expectedLog(unsigned char sample)
{
    static const struct
    {
        const char* indicator;
        char key;
        unsigned char mask;
    } rows[] = {{"A", 'a', 0x01},   {"B", 'b', 0x02},   {"sel", 's', 0x04}, {"str", 't', 0x08},
                {"cim", 'u', 0x10}, {"bai", 'd', 0x20}, {"esq", 'l', 0x40}, {"dir", 'r', 0x80}};
    QStringList log;
    for (const auto& row : rows) {
        const bool pressed = (sample & row.mask) == 0;
        log << QStringLiteral("%1=%2").arg(row.indicator, pressed ? "green" : "red");
        log << QStringLiteral("%1%2").arg(pressed ? '+' : '-').arg(row.key);
    }
    // Sent together after the eighth, never one by one.
    log << QStringLiteral("flush");
    return log;
}

} // namespace

class PadDecodingTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(); }

    // keys lists the expected key events in row order, and green lists the green indicator names
    // separated by spaces.
    void namedSamples_data()
    {
        QTest::addColumn<int>("sample");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("green");

        QTest::newRow("0xFF nothing pressed")
            << 0xFF << QStringList{"-a", "-b", "-s", "-t", "-u", "-d", "-l", "-r"} << "";
        QTest::newRow("0x00 everything pressed")
            << 0x00 << QStringList{"+a", "+b", "+s", "+t", "+u", "+d", "+l", "+r"}
            << "A B sel str cim bai esq dir";
        QTest::newRow("0xFE only A")
            << 0xFE << QStringList{"+a", "-b", "-s", "-t", "-u", "-d", "-l", "-r"} << "A";
        QTest::newRow("0x7F only Right")
            << 0x7F << QStringList{"-a", "-b", "-s", "-t", "-u", "-d", "-l", "+r"} << "dir";
        // 0xEE clears bits 0x01 and 0x10, so A and cim are pressed.
        QTest::newRow("0xEE A and Up")
            << 0xEE << QStringList{"+a", "-b", "-s", "-t", "+u", "-d", "-l", "-r"} << "A cim";
        // 0x3F clears only the two top bits, 0x40 and 0x80, so esq and dir are pressed.
        QTest::newRow("0x3F Left and Right together")
            << 0x3F << QStringList{"-a", "-b", "-s", "-t", "-u", "-d", "+l", "+r"} << "esq dir";
        QTest::newRow("0xCF Up and Down together")
            << 0xCF << QStringList{"-a", "-b", "-s", "-t", "+u", "+d", "-l", "-r"} << "cim bai";
    }

    void namedSamples()
    {
        QFETCH(int, sample);
        QFETCH(QStringList, keys);
        QFETCH(QString, green);

        Timeline timeline;
        timeline.mapper.applySample(static_cast<unsigned char>(sample), timeline);

        QStringList sent;
        for (const QString& entry : timeline.log) {
            // Colour and flush entries are dropped, leaving only the key events.
            if (entry.startsWith('+') || entry.startsWith('-'))
                sent << entry;
        }
        QCOMPARE(sent, keys);
        QStringList greens;
        for (const auto& [which, color] : timeline.colors) {
            if (color == clGreen)
                greens << Timeline::name(which);
        }
        // Both sides are sorted, since colors runs in Indicator order while each row lists its
        // greens in bit order.
        QStringList expectedGreens = green.split(' ', Qt::SkipEmptyParts);
        std::sort(expectedGreens.begin(), expectedGreens.end());
        std::sort(greens.begin(), greens.end());
        QCOMPARE(greens, expectedGreens);
    }

    // Every byte value: per row colour first, then the key, in bit order; nothing
    // else is touched.
    void everyByteFollowsTheMap()
    {
        // A fresh Timeline for each byte means nothing is held from an earlier sample. Every row
        // still logs its key-up, because the default letters send key-ups even for keys not held.
        for (int sample = 0; sample < 256; ++sample) {
            Timeline timeline;
            timeline.mapper.applySample(static_cast<unsigned char>(sample), timeline);
            QCOMPARE(timeline.log, expectedLog(static_cast<unsigned char>(sample)));
        }
    }

    // The first byte is the sample; the last one too when it differs, so that the
    // keys end as the pad last said. What lies between is dropped.
    void aBatchEndsInItsLastByte_data()
    {
        QTest::addColumn<QByteArray>("batch");
        QTest::addColumn<QByteArray>("applied");

        QTest::newRow("one byte") << QByteArray("\xFE") << QByteArray("\xFE");
        QTest::newRow("FE FF: press and release in one read")
            << QByteArray("\xFE\xFF") << QByteArray("\xFE\xFF");
        // The last byte equals the first, so the middle FF is dropped and only FE is applied.
        QTest::newRow("FE FF FE: pressed again by the end")
            << QByteArray("\xFE\xFF\xFE") << QByteArray("\xFE");
        // The length is given because the QByteArray constructor from a plain string stops at the
        // first zero byte.
        QTest::newRow("00 FF FF: all pressed, then all released")
            << QByteArray("\x00\xFF\xFF", 3) << QByteArray("\x00\xFF", 2);
        QTest::newRow("FF 00: nothing, then everything")
            << QByteArray("\xFF\x00", 2) << QByteArray("\xFF\x00", 2);

        // The fixed seed gives the same batch on every run, and only the low byte of each
        // generator value is kept. The batch starts at 0x5A and ends at 0xFF, which differ, so
        // both are applied.
        QByteArray random;
        std::mt19937 generator(20);
        random.append('\x5A');
        while (random.size() < 100000)
            random.append(static_cast<char>(generator()));
        random.append('\xFF');
        QTest::newRow("100 kB of random bytes ending in FF") << random << QByteArray("\x5A\xFF");
    }

    void aBatchEndsInItsLastByte()
    {
        QFETCH(QByteArray, batch);
        QFETCH(QByteArray, applied);

        Timeline timeline;
        ScriptedSource source;
        source.bytes = batch.toStdString();
        // The whole batch size is passed as the count, and the handler must ask for all of it in
        // one read.
        handleReceivedBytes(source, static_cast<int>(batch.size()), timeline, timeline.mapper);
        QCOMPARE(source.reads, 1);
        QCOMPARE(source.lastCount, batch.size());
        QVERIFY(source.bytes.empty()); // the whole batch left the queue

        QStringList expected;
        // Each applied byte logs all eight rows and a flush, exactly as expectedLog builds them.
        for (const char sample : applied)
            expected += expectedLog(static_cast<unsigned char>(sample));
        QCOMPARE(timeline.log, expected);
        // Held are exactly the letters the last byte presses.
        const auto last = static_cast<std::uint8_t>(batch.back());
        // For each row, whether its letter is held must match whether the last byte presses that
        // row.
        for (const ButtonRow& row : kButtonMap)
            QCOMPARE(timeline.keyboard.holds(letterKeysym(row.virtualKey)), isPressed(last, row));
    }

    // Equal bytes in separate calls are not merged, so both logs appear in full.
    void sameByteInTwoEventsIsAppliedTwice()
    {
        Timeline timeline;
        ScriptedSource source;
        source.bytes = std::string(1, '\xFE');
        handleReceivedBytes(source, 1, timeline, timeline.mapper);
        source.bytes = std::string(1, '\xFE');
        handleReceivedBytes(source, 1, timeline, timeline.mapper);
        QCOMPARE(timeline.log, expectedLog(0xFE) + expectedLog(0xFE));
    }

    void aZeroByteIsASample()
    {
        Timeline timeline;
        ScriptedSource source;
        // std::string(1, '\0') makes a one-byte string holding zero. The handler treats it as the
        // all-pressed sample, not as an absence of data.
        source.bytes = std::string(1, '\0');
        handleReceivedBytes(source, 1, timeline, timeline.mapper);
        QCOMPARE(timeline.log, expectedLog(0x00));
    }

    void anEmptyReadChangesNothing()
    {
        Timeline timeline;
        ScriptedSource source;
        // Four bytes are asked for but none come. The single read returns 0, and nothing is sent
        // or coloured.
        handleReceivedBytes(source, 4, timeline, timeline.mapper);
        QCOMPARE(source.reads, 1);
        QVERIFY(timeline.log.isEmpty());
    }

    void aReadErrorLeavesBeforeAnyEffect()
    {
        Timeline timeline;
        ScriptedSource source;
        source.fail = true;
        // The exception reaches the caller as thrown. The empty log shows that no colour or key
        // changed before it.
        QVERIFY_THROWS_EXCEPTION(ReadFailure,
                                 handleReceivedBytes(source, 1, timeline, timeline.mapper));
        QVERIFY(timeline.log.isEmpty());
    }
};

QTEST_APPLESS_MAIN(PadDecodingTest)
#include "tst_PadDecoding.moc"
