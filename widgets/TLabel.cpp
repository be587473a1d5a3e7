// SPDX-License-Identifier: MIT
#include "widgets/TLabel.h"

#include "widgets/QtColor.h"

#include <QEvent>
#include <QPainter>

TLabel::TLabel(QWidget* parent) : QWidget(parent)
{
    text_.setTextFormat(Qt::PlainText);
    text_.setPerformanceHint(QStaticText::AggressiveCaching);
}

void TLabel::setText(const QString& text)
{
    text_.setText(text);
    laidOut_ = false;
    update();
}

void TLabel::setTextColor(TColor color)
{
    color_ = color;
    update();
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
    if (event->type() == QEvent::FontChange)
        laidOut_ = false;
    QWidget::changeEvent(event);
}

void TLabel::paintEvent(QPaintEvent*)
{
    // Laid out at the first paint rather than when the font is set, so that loading
    // fonts does not hold up the window's first showing.
    if (!laidOut_) {
        text_.prepare(QTransform(), font());
        laidOut_ = true;
    }
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(toQColor(color_));
    // Centred across the control, as the caption sits over the middle of its shape.
    const qreal x = (width() - text_.size().width()) / 2.0;
    painter.drawStaticText(QPointF(x, 0), text_);
}
