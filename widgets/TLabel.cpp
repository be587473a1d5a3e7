// SPDX-License-Identifier: MIT
#include "widgets/TLabel.h"

#include "widgets/QtColor.h"
#include "widgets/TShape.h"

#include <QEvent>
#include <QPainter>

TLabel::TLabel(QWidget* parent) : QWidget(parent)
{
    text_.setTextFormat(Qt::PlainText);
    text_.setPerformanceHint(QStaticText::AggressiveCaching);
}

TLabel::~TLabel()
{
    if (TShape* shape = backdrop_) {
        backdrop_ = nullptr;
        shape->captionChanged();
    }
}

void TLabel::setBackdrop(TShape* shape)
{
    backdrop_ = shape;
    // Drawn by its shape, it needs no paint event of its own: a frame that changes an
    // indicator then delivers one instead of two.
    setUpdatesEnabled(!shape);
}

void TLabel::setText(const QString& text)
{
    text_.setText(text);
    laidOut_ = false;
    changed();
}

void TLabel::setTextColor(TColor color)
{
    color_ = color;
    changed();
}

void TLabel::changed()
{
    // The shape hands the caption back, repaints, and takes it again as it is now.
    if (TShape* shape = backdrop_)
        shape->captionChanged();
    update();
}

void TLabel::moveEvent(QMoveEvent*)
{
    if (TShape* shape = backdrop_)
        shape->captionChanged();
}

void TLabel::resizeEvent(QResizeEvent*)
{
    if (TShape* shape = backdrop_)
        shape->captionChanged();
}

void TLabel::hideEvent(QHideEvent*)
{
    if (TShape* shape = backdrop_)
        shape->captionChanged();
}

void TLabel::setFontFamily(const QString& family)
{
    QFont f = font();
    f.setFamily(family);
    setFont(f);
}

void TLabel::setFontPixelSize(int pixels)
{
    QFont f = font();
    f.setPixelSize(pixels);
    setFont(f);
}

void TLabel::setFontBold(bool bold)
{
    QFont f = font();
    f.setBold(bold);
    setFont(f);
}

void TLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        laidOut_ = false;
        if (TShape* shape = backdrop_)
            shape->captionChanged();
    }
    QWidget::changeEvent(event);
}

void TLabel::paintEvent(QPaintEvent*)
{
    if (backdrop_)
        return;
    QPainter painter(this);
    drawCaption(painter);
}

void TLabel::drawCaption(QPainter& painter)
{
    // Laid out at the first paint rather than when the font is set, so that loading
    // fonts does not hold up the window's first showing.
    if (!laidOut_) {
        text_.prepare(QTransform(), font());
        laidOut_ = true;
    }
    painter.setFont(font());
    painter.setPen(toQColor(color_));
    // Centred across the control, as the caption sits over the middle of its shape.
    const qreal x = (width() - text_.size().width()) / 2.0;
    painter.drawStaticText(QPointF(x, 0), text_);
}
