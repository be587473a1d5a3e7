// SPDX-License-Identifier: MIT
#include "app/OwnWindowGate.h"
#include "app/Unit1.h"
#include "fixtures/serial/FakeSerialDevice.h"
#include "keys/XTestKeySink.h"
#include "pad/ButtonMapper.h"
#include "pad/Keyboard.h"
#include "serial/TComPort.h"
#include "support/RecordedKeys.h"
#include "support/StrictWarnings.h"
#include "support/X11Probe.h"
#include "support/XvfbTestMain.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QtTest>
#include <xcb/xcb.h>

namespace {

std::string g_display;

struct Spot
{
    const char* name;
    int x, y; // a point inside the shape that no label covers
};

// Inside each indicator, clear of its label and outline.
const Spot kSpots[] = {{"esq", 16 + 5, 56 + 5},   {"cim", 56 + 5, 16 + 5},
                       {"dir", 96 + 5, 56 + 5},   {"bai", 56 + 5, 96 + 5},
                       {"sel", 152 + 20, 88 + 8}, {"str", 216 + 20, 88 + 8},
                       {"A", 320 + 6, 48 + 6},    {"B", 272 + 6, 48 + 6}};

constexpr std::uint32_t kScreenRed = 0xFF0000, kScreenGreen = 0x008000, kScreenGray = 0x808080;

QString letters(const std::vector<X11Probe::Key>& keys)
{
    QString s;
    for (const auto& k : keys)
        s += QStringLiteral("%1%2 ").arg(k.down ? '+' : '-').arg(k.letter);
    return s.trimmed();
}

struct RecordingSink : KeySink
{
    QStringList sent;
    void sendKey(std::uint32_t keysym, bool down) override
    {
        sent << QStringLiteral("%1%2").arg(down ? '+' : '-').arg(QChar(keysym));
    }
};

// Counts the focus events of one window once the filters installed after it have seen
// them: Qt asks the most recently installed filter first.
class FocusEventsSeen : public QAbstractNativeEventFilter
{
public:
    explicit FocusEventsSeen(unsigned long window) : window_(window)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~FocusEventsSeen() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const auto type = event->response_type & 0x7f;
        if ((type == XCB_FOCUS_IN || type == XCB_FOCUS_OUT) &&
            reinterpret_cast<const xcb_focus_in_event_t*>(event)->event == window_)
            ++(type == XCB_FOCUS_IN ? in : out);
        return false;
    }

    int in = 0, out = 0;

private:
    unsigned long window_;
};

} // namespace

class X11WindowTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<XTestKeySink> injector_;
    std::unique_ptr<Keyboard> keyboard_;
    std::unique_ptr<ButtonMapper> mapper_;

private slots:
    void initTestCase()
    {
        std::string why;
        injector_ = XTestKeySink::open(g_display.c_str(), why);
        QVERIFY2(injector_, why.c_str());
        keyboard_ = std::make_unique<Keyboard>(injector_.get());
        mapper_ = std::make_unique<ButtonMapper>(*keyboard_);
    }
    void cleanupTestCase()
    {
        mapper_.reset();
        keyboard_.reset();
    }
    void init() { failOnUnexpectedWarnings(); }

    void theWindowAsTheDesktopSeesIt()
    {
        auto device = std::make_unique<FakeSerialDevice>();
        FakeSerialDevice* fake = device.get();
        TForm1 form(*mapper_, std::move(device));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        X11Probe probe(g_display);
        QVERIFY(probe.ok());

        unsigned long window = 0;
        QTRY_VERIFY((window = probe.findWindow("Kestrafin - by Orrendal")) != 0);
        QCOMPARE(probe.wmName(window), std::string("Kestrafin - by Orrendal"));
        QCOMPARE(probe.netWmName(window), std::string("Kestrafin - by Orrendal"));
        const X11Probe::SizeHints hints = probe.sizeHints(window);
        QCOMPARE(hints.minWidth, 362);
        QCOMPARE(hints.minHeight, 176);
        QCOMPARE(hints.maxWidth, 362);
        QCOMPARE(hints.maxHeight, 176);
        const auto [functions, decorations] = probe.motifHints(window);
        const long kMaximize = 16, kMaximizeButton = 64;
        QVERIFY(functions != -1 && !(functions & kMaximize));
        QVERIFY(decorations != -1 && !(decorations & kMaximizeButton));
        int x = 0, y = 0, w = 0, h = 0;
        probe.position(window, x, y, w, h);
        QCOMPARE(QRect(x, y, w, h), QRect((1024 - 362) / 2, (768 - 176) / 2, 362, 176));

        // Shown before it is painted: wait for the picture, then say what differs.
        auto shows = [&](const QByteArray& pressed) {
            if (probe.pixel(x + 200, y + 20) != kScreenGray)
                return false;
            for (const Spot& spot : kSpots) {
                const bool down = pressed.split(' ').contains(QByteArray(spot.name));
                if (probe.pixel(x + spot.x, y + spot.y) != (down ? kScreenGreen : kScreenRed))
                    return false;
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(shows(""), 5000);
        QCOMPARE(probe.pixel(x + 200, y + 20), kScreenGray);
        for (const Spot& spot : kSpots)
            QVERIFY2(probe.pixel(x + spot.x, y + spot.y) == kScreenRed, spot.name);

        form.btConect->click();
        probe.focusRecorder();
        fake->feed("\xEE");
        const auto keys = keysWithin(probe, 5000, 2);
        QCOMPARE(letters(keys), QStringLiteral("+a +u"));
        QTRY_VERIFY_WITH_TIMEOUT(shows("A cim"), 5000);
        for (const Spot& spot : kSpots) {
            const bool pressed = QByteArray(spot.name) == "A" || QByteArray(spot.name) == "cim";
            QVERIFY2(probe.pixel(x + spot.x, y + spot.y) == (pressed ? kScreenGreen : kScreenRed),
                     spot.name);
        }

        // Disconnecting lets go of what the pad held.
        form.btConect->click();
        QCOMPARE(letters(keysWithin(probe, 5000, 2)), QStringLiteral("-a -u"));
        QCOMPARE(probe.lettersDown(), std::string());
    }

    void everyPadKeyReachesTheFocusedWindowInMapOrder()
    {
        auto device = std::make_unique<FakeSerialDevice>();
        FakeSerialDevice* fake = device.get();
        TForm1 form(*mapper_, std::move(device));
        form.show();
        form.btConect->click();
        X11Probe probe(g_display);
        probe.focusRecorder();
        fake->feed(std::string(1, '\0'));
        QCOMPARE(letters(keysWithin(probe, 5000, 8)), QStringLiteral("+a +b +s +t +u +d +l +r"));
        QCOMPARE(probe.lettersDown().size(), std::size_t{8});
        fake->feed("\xFF");
        QCOMPARE(letters(keysWithin(probe, 5000, 8)), QStringLiteral("-a -b -s -t -u -d -l -r"));
        QCOMPARE(probe.lettersDown(), std::string());
    }

    // The focus moves while the program is busy: its events are read after the next
    // sample's keys went out. Only where the focus is by then may close the way to the
    // sink and let go of those keys.
    void focusEventsReadLateFollowTheServer_data()
    {
        QTest::addColumn<QStringList>("moves");
        QTest::addColumn<QString>("sent");
        QTest::newRow("came to our window")
            << QStringList{"ours"} << "+a -a"; // a let go, b held back
        QTest::newRow("came and went on to the game") << QStringList{"ours", "recorder"} << "+a +b";
    }

    void focusEventsReadLateFollowTheServer()
    {
        QFETCH(QStringList, moves);
        QFETCH(QString, sent);
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        X11Probe probe(g_display);
        probe.focusRecorder();
        const auto id = static_cast<unsigned long>(window.winId());
        FocusEventsSeen seen(id); // before the gate, so that it counts after the gate
        RecordingSink sink;
        Keyboard keyboard(&sink);
        OwnWindowGate gate;
        keyboard.setGate(&gate);
        connect(&gate, &OwnWindowGate::ownWindowActivated, &gate,
                [&keyboard] { keyboard.releaseHeldKeys(); });
        for (const QString& move : moves) {
            if (move == "ours")
                probe.focus(id);
            else
                probe.focusRecorder();
        }
        keyboard.sendKey('a', true); // the focus events still wait in Qt's queue
        if (moves.last() == "ours")
            QTRY_VERIFY_WITH_TIMEOUT(seen.in > 0, 15000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(seen.out > 0, 15000);
        keyboard.sendKey('b', true);
        QCOMPARE(sink.sent.join(' '), sent);
    }

    void theLayoutDecidesTheKey()
    {
        X11Probe probe(g_display);
        const unsigned usA = 38, spare = 97;
        const unsigned long savedA = probe.keysymOf(usA), savedSpare = probe.keysymOf(spare);
        QCOMPARE(injector_->keycodeFor('a'), usA);

        // A layout with 'a' on another key: the next event uses that key.
        probe.setKeysym(usA, 0);
        probe.setKeysym(spare, 'a');
        injector_->handlePendingEvents();
        QCOMPARE(injector_->keycodeFor('a'), spare);

        // A layout with no 'a' at all: no key of it, so a keycode is lent when it is sent.
        probe.setKeysym(spare, 0);
        injector_->handlePendingEvents();
        QCOMPARE(injector_->keycodeFor('a'), 0u);

        probe.setKeysym(usA, savedA);
        probe.setKeysym(spare, savedSpare);
    }

    void aKeyHeldAcrossALayoutChangeGoesUpWhereItWentDown()
    {
        X11Probe probe(g_display);
        const unsigned usA = 38, spare = 97;
        const unsigned long savedA = probe.keysymOf(usA), savedSpare = probe.keysymOf(spare);
        injector_->handlePendingEvents();
        injector_->sendKey('a', true);
        injector_->flush();
        probe.setKeysym(usA, 0);
        probe.setKeysym(spare, 'a');
        injector_->handlePendingEvents();
        injector_->sendKey('a', true); // the pad repeats a held button's key-down
        injector_->sendKey('a', false);
        injector_->flush();
        probe.setKeysym(usA, savedA);
        probe.setKeysym(spare, savedSpare);
        injector_->handlePendingEvents();
        // Under the first layout again, neither key may be down (another key shows as '?').
        QCOMPARE(probe.lettersDown(), std::string());
    }
};

int main(int argc, char* argv[])
{
    XvfbServer server;
    if (!startPrivateXvfb(server, g_display))
        return 1;
    // Its windows are real ones on that server, for what the desktop sees of them.
    qputenv("DISPLAY", QByteArray::fromStdString(g_display));
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    X11WindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_X11Window.moc"
