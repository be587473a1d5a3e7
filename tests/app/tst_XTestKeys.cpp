// SPDX-License-Identifier: MIT
#include "keys/XTestKeySink.h"
#include "pad/KeyNames.h"
#include "support/RecordedKeys.h"
#include "support/StrictWarnings.h"
#include "support/X11Probe.h"
#include "support/XvfbTestMain.h"

#include <QCoreApplication>
#include <QtTest>

namespace {

// Set by main once the private Xvfb server is up, then read by initTestCase and by every probe the
// rows open.
std::string g_display;

} // namespace

// Keys of every kind through the XTest sink, as a focused X client receives them.
class XTestKeysTest : public QObject
{
    Q_OBJECT

private:
    // Opened once in initTestCase and shared by every row, so the rows call handlePendingEvents to
    // bring it up to date with the server between their steps.
    std::unique_ptr<XTestKeySink> injector_;

private slots:
    // If the sink cannot open the display, the whole run fails with the reason it gave.
    void initTestCase()
    {
        std::string why;
        injector_ = XTestKeySink::open(g_display.c_str(), why);
        QVERIFY2(injector_, why.c_str());
    }
    void init() { failOnUnexpectedWarnings(); }

    // Each step is a key event through the sink, flushed and seen by the recorder before
    // the next: a lent keycode must still hold its keysym when the recorder reads it.
    // What the recorder sees is listed step by step, separated by ';' (/S: under Shift).
    void everyKeysymArrivesAsItself_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("seen");
        // True: every keycode the recorder saw must return to having no keysym; false: each must
        // still have one when the row ends.
        QTest::addColumn<bool>("lent"); // on keycodes that have no keysym before and after
        QTest::newRow("a letter") << "+a -a"
                                  << "+a;-a" << false;
        QTest::newRow("F13 is no XF86Tools") << "+F13 -F13"
                                             << "+F13;-F13" << true;
        QTest::newRow("F24 is no NoSymbol") << "+F24 -F24"
                                            << "+F24;-F24" << true;
        QTest::newRow("F35") << "+F35 -F35"
                             << "+F35;-F35" << true;
        QTest::newRow("Cyrillic_a") << "+Cyrillic_a -Cyrillic_a"
                                    << "+Cyrillic_a;-Cyrillic_a" << true;
        QTest::newRow("adiaeresis") << "+adiaeresis -adiaeresis"
                                    << "+adiaeresis;-adiaeresis" << true;
        QTest::newRow("dead_acute") << "+dead_acute -dead_acute"
                                    << "+dead_acute;-dead_acute" << true;
        QTest::newRow("XF86AudioPlay") << "+XF86AudioPlay -XF86AudioPlay"
                                       << "+XF86AudioPlay;-XF86AudioPlay" << false;
        // The sink must press Shift_L itself, and the recorder sees the key under Shift; both
        // releases arrive together on the second step.
        QTest::newRow("plus is Shift and equal")
            << "+plus -plus"
            << "+Shift_L +equal/S;-equal/S -Shift_L/S" << false;
        QTest::newRow("at is Shift and 2") << "+at -at"
                                           << "+Shift_L +2/S;-2/S -Shift_L/S" << false;
        QTest::newRow("a capital is Shift and its letter")
            << "+B -B"
            << "+Shift_L +b/S;-b/S -Shift_L/S" << false;
        QTest::newRow("two shifted keys share one Shift")
            << "+plus +at -plus -at"
            << "+Shift_L +equal/S;+2/S;-equal/S;-2/S -Shift_L/S" << false;
        QTest::newRow("Shift held by the pad is not pressed again")
            << "+Shift_L +plus -plus -Shift_L"
            << "+Shift_L;+equal/S;-equal/S;-Shift_L/S" << false;
        // The empty third group means letting go of the pad's Shift sends nothing while plus is
        // down; Shift goes up only with plus's release.
        QTest::newRow("the pad's Shift let go first stays down for the shifted key")
            << "+Shift_L +plus -Shift_L -plus"
            << "+Shift_L;+equal/S;;-equal/S -Shift_L/S" << false;
        QTest::newRow("two lent keycodes at once") << "+F13 +F14 -F13 -F14"
                                                   << "+F13;+F14;-F13;-F14" << true;
    }
    void everyKeysymArrivesAsItself()
    {
        QFETCH(QString, steps);
        QFETCH(QString, seen);
        QFETCH(bool, lent);
        X11Probe probe(g_display);
        probe.focusRecorder();
        injector_->handlePendingEvents();
        // Steps are split on spaces and seen groups on ';', one group per step; "+plus -plus"
        // gives two steps and two groups, so the counts must match.
        const QStringList stepList = steps.split(' ');
        const QStringList seenList = seen.split(';');
        QCOMPARE(seenList.size(), stepList.size());
        std::vector<unsigned> keycodes;
        for (int i = 0; i < stepList.size(); ++i) {
            const QString& step = stepList[i];
            // The word after the sign is a keysym name; an unknown name gives 0 and fails the row
            // naming that step.
            const std::uint32_t keysym = keysymFromWord(step.mid(1).toStdString());
            QVERIFY2(keysym != 0, qPrintable(step));
            injector_->sendKey(keysym, step[0] == '+');
            injector_->flush();
            // SkipEmptyParts turns an empty group into no expected events, so keysWithin waits for
            // zero keys.
            const QStringList expected = seenList[i].split(' ', Qt::SkipEmptyParts);
            QStringList got;
            for (const X11Probe::Key& k : keysWithin(probe, 5000, expected.size())) {
                const std::string name = keysymName(static_cast<std::uint32_t>(k.keysym));
                // Bit 1 of the X event state is the Shift mask, shown as "/S"; a keysym with no
                // name shows as '?'.
                got << QStringLiteral("%1%2%3")
                           .arg(k.down ? '+' : '-')
                           .arg(name.empty() ? QStringLiteral("?") : QString::fromStdString(name))
                           .arg((k.state & 1) ? QStringLiteral("/S") : QString());
                // Every keycode the recorder saw is kept for the check on keysyms once all steps
                // are done.
                keycodes.push_back(k.keycode);
            }
            QCOMPARE(got.join(' '), expected.join(' '));
            // Lets the sink read what the server sent it, such as keymap changes, before the next
            // step goes out.
            injector_->handlePendingEvents();
        }
        QCOMPARE(QString::fromStdString(probe.lettersDown()), QString());
        for (const unsigned keycode : keycodes) {
            // A lent keycode is given back after its release, so its emptiness is awaited for up
            // to five seconds instead of checked once.
            if (lent)
                QTRY_COMPARE_WITH_TIMEOUT(probe.keysymOf(keycode), 0ul, 5000);
            else
                QVERIFY(probe.keysymOf(keycode) != 0);
        }
    }
};

int main(int argc, char* argv[])
{
    XvfbServer server;
    // Without a private server no test can run, so the process exits with 1.
    if (!startPrivateXvfb(server, g_display))
        return 1;
    // Only a core application: these rows open no windows of their own.
    QCoreApplication app(argc, argv);
    XTestKeysTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_XTestKeys.moc"
