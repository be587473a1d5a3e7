// SPDX-License-Identifier: MIT
#include "widgets/TShape.h"

#include "pad/ButtonMap.h"
#include "widgets/IndicatorAccessible.h"
#include "widgets/QtColor.h"
#include "widgets/RepaintPacer.h"

#include <QPainter>

TShape::TShape(QWidget* parent) : QWidget(parent)
{
    IndicatorAccessible::install();
}

void TShape::setShape(ShapeType shape)
{
    if (shape == shape_)
        return;
    shape_ = shape;
    looks_ = {};
    update();
}

void TShape::setBrushColor(TColor color)
{
    if (color == brush_)
        return;
    const bool wasPressed = brush_ == kPressedColor;
    brush_ = color;
    RepaintPacer::update(this);
    if (wasPressed != (color == kPressedColor))
        IndicatorAccessible::notifyPressedChanged(this);
}

void TShape::resizeEvent(QResizeEvent*)
{
    looks_ = {};
}

const QPixmap& TShape::look(TColor color)
{
    const qreal ratio = devicePixelRatioF();
    for (const Look& l : looks_) {
        if (!l.pixmap.isNull() && l.color == color && l.pixmap.devicePixelRatio() == ratio)
            return l.pixmap;
    }
    newestLook_ = (newestLook_ + 1) % looks_.size();
    Look& fresh = looks_[newestLook_];
    fresh.color = color;
    fresh.pixmap = QPixmap(size() * ratio);
    fresh.pixmap.setDevicePixelRatio(ratio);
    fresh.pixmap.fill(Qt::transparent);
    QPainter painter(&fresh.pixmap);
    drawShape(painter, color);
    return fresh.pixmap;
}

void TShape::paintEvent(QPaintEvent*)
{
    ++paintCount_;
    QPainter painter(this);
    painter.drawPixmap(0, 0, look(brush_));
}

void TShape::drawShape(QPainter& painter, TColor color) const
{
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(toQColor(color));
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
        const int side = qMin(width(), height());
        const int corner = side / 4; // ellipse of a quarter of the side
        const QRect square((width() - side) / 2, (height() - side) / 2, side - 1, side - 1);
        painter.drawRoundedRect(square, corner / 2.0, corner / 2.0);
        break;
    }
    }
}
