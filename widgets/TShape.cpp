// SPDX-License-Identifier: MIT
#include "widgets/TShape.h"

#include "pad/ButtonMap.h"
#include "widgets/IndicatorAccessible.h"
#include "widgets/QtColor.h"
#include "widgets/RepaintPacer.h"
#include "widgets/TLabel.h"

#include <QEvent>
#include <QPainter>

TShape::TShape(QWidget* parent) : QWidget(parent)
{
    IndicatorAccessible::install();
}

TShape::~TShape()
{
    // Going away repaints the area it covered, captions included.
    for (const QPointer<TLabel>& caption : std::as_const(captions_)) {
        if (caption)
            caption->setBackdrop(nullptr);
    }
}

void TShape::setShape(ShapeType shape)
{
    if (shape == shape_)
        return;
    shape_ = shape;
    dropLooks();
    update();
}

void TShape::setBrushColor(TColor color)
{
    if (color == brush_)
        return;
    const bool wasPressed = brush_ == kPressedColor;
    brush_ = color;
    QWidget* window = this->window();
    if (!pacer_ || pacer_->parent() != window)
        pacer_ = RepaintPacer::of(window);
    pacer_->request(this);
    if (wasPressed != (color == kPressedColor))
        IndicatorAccessible::notifyPressedChanged(this);
}

void TShape::captionChanged()
{
    dropLooks();
    update();
}

void TShape::resizeEvent(QResizeEvent*)
{
    dropLooks();
}

void TShape::moveEvent(QMoveEvent*)
{
    // Other captions may lie on it now, and the background around it may differ.
    dropLooks();
}

void TShape::hideEvent(QHideEvent*)
{
    // Hidden, it paints nothing: its captions paint themselves again.
    dropLooks();
}

void TShape::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::ParentChange)
        dropLooks();
    QWidget::changeEvent(event);
}

void TShape::dropLooks()
{
    looks_ = {};
    for (const QPointer<TLabel>& caption : std::as_const(captions_)) {
        if (caption) {
            caption->setBackdrop(nullptr);
            caption->update();
        }
    }
    captions_.clear();
}

void TShape::takeCaptions()
{
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    // Only captions stacked above the shape and wholly on it: one that reaches past
    // its edge still has to paint the rest itself.
    bool above = false;
    for (QObject* child : parent->children()) {
        if (child == this) {
            above = true;
            continue;
        }
        auto* caption = qobject_cast<TLabel*>(child);
        if (!above || !caption || !caption->isVisibleTo(parent) ||
            !geometry().contains(caption->geometry()))
            continue;
        caption->setBackdrop(this);
        captions_.append(caption);
    }
}

bool TShape::paintBackground(QPainter& painter) const
{
    // Only a background the window fills with one brush can be drawn in advance; any
    // other is left to the window beneath a see-through look.
    const QWidget* parent = parentWidget();
    if (!parent || !(parent->autoFillBackground() || parent->isWindow()) ||
        parent->testAttribute(Qt::WA_NoSystemBackground) ||
        parent->testAttribute(Qt::WA_TranslucentBackground) ||
        parent->testAttribute(Qt::WA_StyleSheet))
        return false;
    const QBrush brush = parent->palette().brush(parent->backgroundRole());
    if (!brush.isOpaque())
        return false;
    painter.setBrushOrigin(-pos());
    painter.fillRect(rect(), brush);
    painter.setBrushOrigin(0, 0);
    return true;
}

const QPixmap& TShape::look(TColor color)
{
    const qreal ratio = devicePixelRatioF();
    for (const Look& l : looks_) {
        if (!l.pixmap.isNull() && l.color == color && l.pixmap.devicePixelRatio() == ratio)
            return l.pixmap;
    }
    // The first look since the captions were handed back takes them again.
    if (captions_.isEmpty() && looks_[0].pixmap.isNull() && looks_[1].pixmap.isNull())
        takeCaptions();
    newestLook_ = (newestLook_ + 1) % looks_.size();
    Look& fresh = looks_[newestLook_];
    fresh.color = color;
    fresh.pixmap = QPixmap(size() * ratio);
    fresh.pixmap.setDevicePixelRatio(ratio);
    fresh.pixmap.fill(Qt::transparent);
    QPainter painter(&fresh.pixmap);
    const bool opaque = paintBackground(painter);
    setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    drawShape(painter, color);
    for (const QPointer<TLabel>& caption : std::as_const(captions_)) {
        if (!caption)
            continue;
        painter.save();
        painter.translate(caption->pos() - pos());
        caption->drawCaption(painter);
        painter.restore();
    }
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
