/*
 * Paints one outline filled with the brush colour and drawn with a one-pixel black pen; a new
 * shape asks Qt for a repaint at once, a new colour goes through RepaintPacer, and every paint
 * event adds one to paintCount.
 */
#include "platform/TShape.h"

#include "platform/QtColor.h"
#include "platform/RepaintPacer.h"

#include <QPainter>

TShape::TShape(QWidget* parent) : QWidget(parent) {}

void TShape::setShape(ShapeType shape)
{
    if (shape == shape_)
        return;
    shape_ = shape;
    update();
}

void TShape::setBrushColor(TColor color)
{
    if (color == brush_)
        return;
    brush_ = color;
    RepaintPacer::update(this);
}

void TShape::paintEvent(QPaintEvent*)
{
    ++paintCount_;
    QPainter painter(this);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(toQColor(brush_));
    // The pen is drawn inside the control's bounds, as the classic shape control does.
    const QRect box(0, 0, width() - 1, height() - 1);
    switch (shape_) {
    case stRectangle:
        painter.drawRect(box);
        break;
    case stEllipse:
        painter.drawEllipse(box);
        break;
    case stRoundSquare: {
        // For a 100×60 control, side is 60, the square starts at (20, 0) and spans 59 pixels, and
        // a corner of 15 gives radii of 7.5.
        const int side = qMin(width(), height());
        const int corner = side / 4; // ellipse of a quarter of the side
        const QRect square((width() - side) / 2, (height() - side) / 2, side - 1, side - 1);
        painter.drawRoundedRect(square, corner / 2.0, corner / 2.0);
        break;
    }
    }
}
