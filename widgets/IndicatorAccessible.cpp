// SPDX-License-Identifier: MIT
#include "widgets/IndicatorAccessible.h"

#include "pad/ButtonMap.h"
#include "widgets/TShape.h"

namespace {

// Only TShape widgets get this interface. Any other class name, a null object or a non-widget gets
// nullptr, so Qt looks elsewhere for its interface.
QAccessibleInterface* indicatorFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String(TShape::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new IndicatorAccessible(static_cast<TShape*>(object));
    return nullptr;
}

} // namespace

IndicatorAccessible::IndicatorAccessible(TShape* shape)
    : QAccessibleWidget(shape, QAccessible::CheckBox)
{
}

QAccessible::State IndicatorAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = true;
    // Checked is derived from the colour rather than stored: the indicator counts as pressed while
    // its brush equals kPressedColor.
    state.checked = static_cast<const TShape*>(widget())->brushColor() == kPressedColor;
    state.readOnly = true; // it shows the pad; clicking it presses nothing
    return state;
}

void IndicatorAccessible::install()
{
    // The static initializer runs once, so calling install from every TShape constructor registers
    // the factory only one time.
    static const bool installed = [] {
        QAccessible::installFactory(indicatorFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void IndicatorAccessible::notifyPressedChanged(TShape* shape)
{
    if (!listening())
        return;
    // Only the checked flag is set in the changed-states set, which is the flag listeners such as
    // the test's recorder look for.
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(shape, changed);
    announce(&event);
}
