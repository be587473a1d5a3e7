// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessibleWidget>

class TShape;

// What assistive tools learn of a pad indicator: the button's name (the shape's
// accessible name, "Up") and whether it is pressed. It is presented as a read-only
// check box, checked while pressed: the role screen readers announce with its state
// ("Up, check box, checked"). Qt's Indicator role would be the closer word, but it
// reaches AT-SPI as an unknown role, which screen readers skip.
class IndicatorAccessible : public QAccessibleWidget
{
public:
    explicit IndicatorAccessible(TShape* shape);

    QAccessible::State state() const override;

    // Registers the interface for every TShape; once is enough, more is harmless.
    static void install();
    // Tells assistive tools that shape's pressed state changed. Costs nothing while
    // no tool listens.
    static void notifyPressedChanged(TShape* shape);

    // Where the notices go. Qt passes them on only while an accessibility bus listens,
    // which a test machine has none of, so tests listen here instead.
    static inline bool (*listening)() = &QAccessible::isActive;
    static inline void (*announce)(QAccessibleEvent* event) = &QAccessible::updateAccessibility;
};
