// SPDX-License-Identifier: MIT
#include "keys/KeySinkChoice.h"
#include "support/StrictWarnings.h"

#include <QtTest>

Q_DECLARE_METATYPE(KeysOption)
Q_DECLARE_METATYPE(KeySinkKind)

class KeySinkChoiceTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(); }

    void choosesTheSink_data()
    {
        QTest::addColumn<KeysOption>("option");
        QTest::addColumn<bool>("waylandDisplay");
        QTest::addColumn<QByteArray>("sessionType");
        QTest::addColumn<bool>("xDisplay");
        QTest::addColumn<bool>("uinputOpens");
        QTest::addColumn<KeySinkKind>("expected");

        const auto a = KeysOption::automatic;
        const auto x = KeySinkKind::xtest;
        const auto u = KeySinkKind::uinput;
        // An X11 desktop keeps XTest even where uinput would open: it types the letter
        // of the user's layout.
        QTest::newRow("auto, X11 session, uinput usable")
            << a << false << QByteArray("x11") << true << true << x;
        QTest::newRow("auto, X11 session, no uinput")
            << a << false << QByteArray("x11") << true << false << x;
        QTest::newRow("auto, Wayland with XWayland, uinput usable")
            << a << true << QByteArray("wayland") << true << true << u;
        // XWayland programs still see XTest, which is better than nothing.
        QTest::newRow("auto, Wayland with XWayland, uinput refused")
            << a << true << QByteArray("wayland") << true << false << x;
        QTest::newRow("auto, WAYLAND_DISPLAY alone marks Wayland")
            << a << true << QByteArray() << true << true << u;
        // Started from a unit or a terminal that lost WAYLAND_DISPLAY.
        QTest::newRow("auto, session type alone marks Wayland")
            << a << false << QByteArray("wayland") << true << true << u;
        QTest::newRow("auto, console, uinput usable")
            << a << false << QByteArray("tty") << false << true << u;
        QTest::newRow("auto, console, no uinput")
            << a << false << QByteArray("tty") << false << false << x;
        QTest::newRow("auto, other session type with X display")
            << a << false << QByteArray("mir") << true << true << x;
        QTest::newRow("x11 forced on Wayland")
            << KeysOption::x11 << true << QByteArray("wayland") << true << true << x;
        // A forced choice that cannot work is reported, never swapped silently.
        QTest::newRow("uinput forced on X11 without uinput")
            << KeysOption::uinput << false << QByteArray("x11") << true << false << u;
    }

    void choosesTheSink()
    {
        QFETCH(KeysOption, option);
        QFETCH(bool, waylandDisplay);
        QFETCH(QByteArray, sessionType);
        QFETCH(bool, xDisplay);
        QFETCH(bool, uinputOpens);
        QFETCH(KeySinkKind, expected);

        SessionFacts facts;
        facts.waylandDisplaySet = waylandDisplay;
        facts.sessionType =
            std::string_view(sessionType.constData(), static_cast<std::size_t>(sessionType.size()));
        facts.xDisplaySet = xDisplay;
        facts.uinputOpens = uinputOpens;
        QCOMPARE(chooseKeySink(option, facts), expected);
    }

    void readsTheOption_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("expected"); // -1: refused

        QTest::newRow("auto") << QByteArray("auto") << int(KeysOption::automatic);
        QTest::newRow("x11") << QByteArray("x11") << int(KeysOption::x11);
        QTest::newRow("uinput") << QByteArray("uinput") << int(KeysOption::uinput);
        QTest::newRow("empty") << QByteArray("") << -1;
        QTest::newRow("upper case") << QByteArray("X11") << -1;
        QTest::newRow("extension name") << QByteArray("xtest") << -1;
        QTest::newRow("trailing space") << QByteArray("uinput ") << -1;
    }

    void readsTheOption()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, expected);

        const std::optional<KeysOption> parsed = parseKeysOption(
            std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
        QCOMPARE(parsed ? int(*parsed) : -1, expected);
    }
};

QTEST_GUILESS_MAIN(KeySinkChoiceTest)
#include "tst_KeySinkChoice.moc"
