// SPDX-License-Identifier: MIT
#include "fixtures/widgets/PadPicture.h"
#include "support/StrictWarnings.h"
#include "widgets/QtColor.h"
#include "widgets/RepaintPacer.h"

#include <QtTest>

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
};

QTEST_MAIN(RepaintPacerTest)
#include "tst_RepaintPacer.moc"
