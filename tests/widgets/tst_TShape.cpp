// SPDX-License-Identifier: MIT
#include "fixtures/pad/RecordingKeyboard.h"
#include "fixtures/widgets/PadPicture.h"
#include "pad/SampleHandler.h"
#include "support/StrictWarnings.h"
#include "widgets/QtColor.h"
#include "widgets/RepaintPacer.h"

#include <QScreen>
#include <QtTest>
#include <algorithm>

namespace {

// Counts the events of one type a watched widget receives.
class EventCounter final : public QObject
{
public:
    EventCounter(QEvent::Type type, int& count) : type_(type), count_(count) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == type_)
            ++count_;
        return false;
    }

private:
    QEvent::Type type_;
    int& count_;
};

} // namespace

class TShapeTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(); }

    // A steady pad must cost nothing on screen: only a real change of colour paints.
    void identicalSamplesCauseNoPainting()
    {
        RecordingKeyboard keys;
        PadPicture picture;
        picture.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picture));
        const QList<TShape*> shapes = picture.shapes();
        // The first paint comes after the exposure, and the colours set while the picture
        // was built wait for their frame: none of that may count as a change.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(shapes.begin(), shapes.end(),
                                             [](TShape* s) { return s->paintCount() > 0; }),
                                 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!RepaintPacer::pending(&picture), 5000);
        QCoreApplication::sendPostedEvents();
        auto counts = [&] {
            QList<int> c;
            for (TShape* s : shapes)
                c << s->paintCount();
            return c;
        };
        auto sendAndWait = [&](unsigned char byte) {
            const std::size_t before = keys.events.size();
            keys.mapper.applySample(byte, picture);
            QCOMPARE(keys.events.size(), before + 8);
            QTest::qWait(5);
        };

        const QList<int> before = counts();
        for (int i = 0; i < 20; ++i)
            sendAndWait(0xFF);
        QCOMPARE(counts(), before);

        sendAndWait(0xFE);
        QTRY_COMPARE(picture.A->paintCount(), before[6] + 1);
        QTest::qWait(30);
        QList<int> expected = before;
        expected[6] += 1;
        QCOMPARE(counts(), expected);
        QCOMPARE(picture.A->brushColor(), clGreen);
    }

    // The shape draws the caption that lies on it, so a change of colour is one paint
    // event; the caption gets its own again once it leaves the shape.
    void aCaptionOnItsShapeIsNotPaintedApart()
    {
        PadPicture picture;
        int captionPaints = 0;
        EventCounter counter(QEvent::Paint, captionPaints);
        picture.Label6->installEventFilter(&counter);
        picture.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picture));
        QTRY_VERIFY_WITH_TIMEOUT(!RepaintPacer::pending(&picture), 5000);
        for (const TColor color : {clGreen, clRed, clGreen}) {
            captionPaints = 0;
            const int painted = picture.A->paintCount();
            picture.A->setBrushColor(color);
            QTRY_VERIFY(picture.A->paintCount() > painted);
            QCOMPARE(captionPaints, 0);
        }
        picture.Label6->move(200, 130);
        QTRY_VERIFY(captionPaints > 0);
    }

    // Shapes keep their recent looks drawn; what shows must still be the shape as it is.
    void shapeShowsWhatItIsNow_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<QPoint>("probe");
        QTest::addColumn<QColor>("expected");

        const QColor background = TShape().palette().color(QPalette::Window);
        QTest::newRow("a third colour") << 0 << QPoint(16, 16) << toQColor(clBlue);
        QTest::newRow("the first colour again") << 1 << QPoint(16, 16) << toQColor(clRed);
        QTest::newRow("resized") << 2 << QPoint(50, 30) << toQColor(clRed);
        QTest::newRow("another shape") << 3 << QPoint(1, 1) << background;
    }

    void shapeShowsWhatItIsNow()
    {
        QFETCH(int, change);
        QFETCH(QPoint, probe);
        QFETCH(QColor, expected);
        TShape shape;
        shape.resize(33, 33);
        auto shown = [&] { return shape.grab().toImage(); };
        shape.setBrushColor(clRed);
        shown();
        if (change <= 1) {
            shape.setBrushColor(clGreen);
            shown();
            shape.setBrushColor(clBlue);
            if (change == 1) {
                shown();
                shape.setBrushColor(clRed);
            }
        } else if (change == 2) {
            shape.resize(60, 40);
        } else {
            shape.setShape(TShape::stEllipse);
        }
        QCOMPARE(shown().pixelColor(probe), expected);
    }

    // The screen is built from partial repaints of kept looks; whatever changed on the
    // way, it must hold what a picture painted whole in the same state shows.
    void theScreenShowsWhatAWholePaintShows_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("one indicator") << 0;
        QTest::newRow("all eight, twice") << 1;
        QTest::newRow("a caption's text") << 2;
        QTest::newRow("a caption moved off its shape") << 3;
        QTest::newRow("a caption hidden") << 4;
        QTest::newRow("a shape hidden") << 5;
        QTest::newRow("a caption's colour") << 6;
    }

    void theScreenShowsWhatAWholePaintShows()
    {
        QFETCH(int, change);
        auto apply = [&](PadPicture& picture) {
            auto setAll = [&](TColor color) {
                for (const ButtonRow& row : kButtonMap)
                    picture.indicator(row.indicator)->setBrushColor(color);
            };
            switch (change) {
            case 0:
                picture.A->setBrushColor(clGreen);
                break;
            case 1:
                setAll(clGreen);
                setAll(clRed);
                setAll(clGreen);
                break;
            case 2:
                picture.Label6->setText(QStringLiteral("X"));
                break;
            case 3:
                picture.Label6->move(200, 130);
                break;
            case 4:
                picture.Label6->hide();
                break;
            case 5:
                picture.A->hide();
                break;
            case 6:
                picture.Label5->setTextColor(clBlue);
                break;
            }
        };
        PadPicture changed;
        changed.show();
        QVERIFY(QTest::qWaitForWindowExposed(&changed));
        // Both colours drawn and kept before the change.
        for (const TColor color : {clGreen, clRed}) {
            const int painted = changed.A->paintCount();
            changed.A->setBrushColor(color);
            QTRY_VERIFY(changed.A->paintCount() > painted);
        }
        apply(changed);

        PadPicture fresh;
        apply(fresh);
        fresh.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fresh));

        auto screen = [](PadPicture& picture) {
            return picture.screen()
                ->grabWindow(picture.winId())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        };
        QImage shown;
        const QImage expected = screen(fresh);
        // Allowed its paced frame, then it must match.
        QTRY_VERIFY_WITH_TIMEOUT((shown = screen(changed)) == expected, 5000);
        QCOMPARE(shown.size(), QSize(362, 176));
    }
};

QTEST_MAIN(TShapeTest)
#include "tst_TShape.moc"
