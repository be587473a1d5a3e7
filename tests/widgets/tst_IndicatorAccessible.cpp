// SPDX-License-Identifier: MIT
#include "fixtures/pad/RecordingKeyboard.h"
#include "fixtures/widgets/PadPicture.h"
#include "pad/SampleHandler.h"
#include "support/StrictWarnings.h"
#include "widgets/IndicatorAccessible.h"

#include <QAccessible>
#include <QtTest>

namespace {

// What assistive tools were told: "name pressed" or "name released" per change.
QStringList g_announced;

// Only state changes whose changed set includes checked, and that carry an interface, are
// recorded. Each becomes one entry: the name plus the state read back at that moment. A duplicate
// notice would therefore show as a duplicate entry.
void recordAnnouncement(QAccessibleEvent* event)
{
    if (event->type() != QAccessible::StateChanged)
        return;
    // The type check above makes this downcast valid.
    const auto* change = static_cast<QAccessibleStateChangeEvent*>(event);
    QAccessibleInterface* target = event->accessibleInterface();
    if (!change->changedStates().checked || !target)
        return;
    // The pressed word comes from the interface's current state rather than from the event,
    // because the event only says that checked changed.
    g_announced << target->text(QAccessible::Name) + (target->state().checked
                                                          ? QStringLiteral(" pressed")
                                                          : QStringLiteral(" released"));
}

} // namespace

class IndicatorAccessibleTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(); }

    // Each row gives the indicator's object name, the accessible name it must report, and one
    // sample byte.
    void indicatorsTellAssistiveToolsWhatTheyShow_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("name");
        QTest::addColumn<char>("sample"); // presses this button alone
        QTest::newRow("esq") << "esq"
                             << "Left" << '\xBF';
        QTest::newRow("cim") << "cim"
                             << "Up" << '\xEF';
        QTest::newRow("dir") << "dir"
                             << "Right" << '\x7F';
        QTest::newRow("bai") << "bai"
                             << "Down" << '\xDF';
        QTest::newRow("sel") << "sel"
                             << "Select" << '\xFB';
        QTest::newRow("str") << "str"
                             << "Start" << '\xF7';
        QTest::newRow("A") << "A"
                           << "A" << '\xFE';
        QTest::newRow("B") << "B"
                           << "B" << '\xFD';
    }

    void indicatorsTellAssistiveToolsWhatTheyShow()
    {
        QFETCH(QString, shape);
        QFETCH(QString, name);
        QFETCH(char, sample);
        RecordingKeyboard keys;
        PadPicture picture;
        picture.show();
        // Both hooks are replaced so that notices are recorded without an accessibility bus. The
        // scope guard puts Qt's functions back even when a failed check returns early from the
        // row.
        IndicatorAccessible::listening = [] { return true; };
        IndicatorAccessible::announce = recordAnnouncement;
        // g_announced is global, so it still holds entries from earlier rows until it is cleared
        // here.
        g_announced.clear();
        auto restore = qScopeGuard([] {
            IndicatorAccessible::listening = &QAccessible::isActive;
            IndicatorAccessible::announce = &QAccessible::updateAccessibility;
        });

        auto* indicator = picture.findChild<TShape*>(shape);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(indicator);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), name);
        // The CheckBox role is the one the IndicatorAccessible constructor passes to
        // QAccessibleWidget.
        QCOMPARE(accessible->role(), QAccessible::CheckBox);
        QVERIFY(accessible->state().checkable);
        QVERIFY(accessible->state().readOnly);
        QVERIFY(!accessible->state().checked);

        // One sample at a time, so that each counts its eight events.
        auto apply = [&](char byte) {
            // Every sample must yield exactly eight keyboard events, whether or not any indicator
            // changed.
            const std::size_t before = keys.events.size();
            keys.mapper.applySample(static_cast<unsigned char>(byte), picture);
            QCOMPARE(keys.events.size(), before + 8);
        };
        apply(sample);
        QVERIFY(accessible->state().checked);
        // The same sample leaves the brush colour unchanged, so setBrushColor returns early and
        // announces nothing. Otherwise a second "pressed" would appear in the final comparison.
        apply(sample); // the same again: nothing to announce
        // The test expects this sample to leave the indicator unchecked.
        apply('\xFF');
        QVERIFY(!accessible->state().checked);
        // Exactly two notices are expected, in order: one for the press and one for the release.
        QCOMPARE(g_announced, (QStringList{name + " pressed", name + " released"}));
    }
};

QTEST_MAIN(IndicatorAccessibleTest)
#include "tst_IndicatorAccessible.moc"
