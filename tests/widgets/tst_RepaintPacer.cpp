// SPDX-License-Identifier: MIT
#include "fixtures/widgets/PadPicture.h"
#include "support/StrictWarnings.h"
#include "widgets/QtColor.h"
#include "widgets/RepaintPacer.h"

#include <QtTest>
#include <chrono>
#include <thread>

class RepaintPacerTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(); }

    // A flood of changes is painted once per frame, and the last colour always shows.
    void aBurstOfChangesPaintsOncePerFrame()
    {
        PadPicture picture;
        picture.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picture));
        // The first paint comes after the exposure, and the colours set while the picture
        // was built wait for their frame: neither is a paint of the burst.
        QTRY_VERIFY_WITH_TIMEOUT(picture.A->paintCount() > 0, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!RepaintPacer::pending(&picture), 5000);
        QCoreApplication::sendPostedEvents();
        const int before = picture.A->paintCount();
        QElapsedTimer burst;
        burst.start();
        int changes = 0;
        while (burst.elapsed() < 10) { // well inside one frame
            picture.A->setBrushColor(changes++ % 2 ? clRed : clGreen);
            QCoreApplication::processEvents();
        }
        picture.A->setBrushColor(clGreen);
        QTRY_VERIFY(picture.A->paintCount() > before);
        QTest::qWait(3 * 16);
        QVERIFY2(picture.A->paintCount() - before <= 3,
                 qPrintable(QStringLiteral("%1 paints for %2 changes")
                                .arg(picture.A->paintCount() - before)
                                .arg(changes)));
        QImage shown = picture.grab().toImage();
        QCOMPARE(shown.pixelColor(326, 54), toQColor(clGreen));
    }

    // A streaming pad's frame comes with the first change after its time, taking what
    // waited along, so the loop needs no wake-up of its own for it.
    void aChangeAfterAFramesTimePaintsWhatWaited()
    {
        PadPicture picture;
        picture.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picture));
        QTRY_VERIFY_WITH_TIMEOUT(picture.A->paintCount() > 0, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!RepaintPacer::pending(&picture), 5000);
        QTest::qWait(RepaintPacer::kLastChangeMs);
        QCoreApplication::sendPostedEvents();
        const int aBefore = picture.A->paintCount(), bBefore = picture.B->paintCount();

        QElapsedTimer sinceFrame;
        picture.A->setBrushColor(clGreen);
        sinceFrame.start();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(picture.A->paintCount(), aBefore + 1);
        picture.B->setBrushColor(clGreen);
        QCoreApplication::sendPostedEvents();
        // Only a machine that stalled for a frame's time between the two calls paints B
        // already; the rest of the test then holds all the same.
        if (sinceFrame.elapsed() < RepaintPacer::kFrameMs) {
            QCOMPARE(picture.B->paintCount(), bBefore);
            QVERIFY(RepaintPacer::pending(&picture));
        }

        // The loop does not run meanwhile: no timer can paint B before A's next change.
        std::this_thread::sleep_for(std::chrono::milliseconds(RepaintPacer::kFrameMs + 2));
        picture.A->setBrushColor(clRed);
        QVERIFY(!RepaintPacer::pending(&picture));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(picture.A->paintCount(), aBefore + 2);
        QCOMPARE(picture.B->paintCount(), bBefore + 1);
    }
};

QTEST_MAIN(RepaintPacerTest)
#include "tst_RepaintPacer.moc"
