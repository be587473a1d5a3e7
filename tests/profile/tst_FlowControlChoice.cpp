// SPDX-License-Identifier: MIT
#include "profile/FlowControlChoice.h"
#include "support/StrictWarnings.h"

#include <QtTest>

// flowControlChoice turns serial flow settings into an index: 0 for Hardware, 1 for Software, 2
// for None, and 3 for Custom, which covers any other mix. flowControlFor builds the settings for
// an index from the current ones.
class FlowControlChoiceTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(); }

    void flowControlChoices_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("handshake");
        QTest::addColumn<bool>("cts");
        QTest::addColumn<bool>("xon");
        QTest::newRow("Hardware") << 0 << true << true << false;
        QTest::newRow("Software") << 1 << false << false << true;
        QTest::newRow("None") << 2 << false << false << false;
    }

    void flowControlChoices()
    {
        QFETCH(int, choice);
        QFETCH(bool, handshake);
        QFETCH(bool, cts);
        QFETCH(bool, xon);
        // DTR enabled with XonXoffIn on matches no preset. It therefore reads as Custom, and
        // choosing Custom returns it unchanged.
        FlowControlSettings odd;
        odd.ControlDTR = dtrEnable;
        odd.XonXoffIn = true; // a combination no entry stands for
        QCOMPARE(flowControlChoice(odd), 3);
        QCOMPARE(flowControlFor(3, odd), odd); // "Custom" keeps it
        // Each preset is built from the odd settings, yet it still sets DTR to disabled and reads
        // back as its own index.
        const FlowControlSettings flow = flowControlFor(choice, odd);
        QCOMPARE(flow.ControlRTS == rtsHandshake, handshake);
        QCOMPARE(flow.OutCTSFlow, cts);
        QCOMPARE(flow.XonXoffIn, xon);
        QCOMPARE(flow.XonXoffOut, xon);
        QCOMPARE(flow.ControlDTR, dtrDisable);
        QCOMPARE(flowControlChoice(flow), choice);
    }

    void aChoiceOutOfRangeKeepsTheLine_data()
    {
        QTest::addColumn<int>("choice");
        // Out-of-range indexes return the settings unchanged, DSR flow and DTR included.
        QTest::newRow("negative") << -1;
        QTest::newRow("past Custom") << 4;
    }

    void aChoiceOutOfRangeKeepsTheLine()
    {
        QFETCH(int, choice);
        FlowControlSettings held;
        held.ControlDTR = dtrEnable;
        held.OutDSRFlow = true;
        QCOMPARE(flowControlFor(choice, held), held);
    }
};

// QTEST_GUILESS_MAIN creates a QCoreApplication, whereas the other tests here create no
// application object.
QTEST_GUILESS_MAIN(FlowControlChoiceTest)
#include "tst_FlowControlChoice.moc"
