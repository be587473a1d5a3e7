// SPDX-License-Identifier: MIT
#pragma once

#include "pad/Color.h"

#include <QPixmap>
#include <QWidget>
#include <array>

// A filled outline on the window: rectangle, ellipse or rounded square, with a
// one-pixel black pen. Assigning the colour it already has does nothing, so a steady
// pad costs no painting.
class TShape : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(ShapeType shape READ shape WRITE setShape)
    Q_PROPERTY(unsigned brushColor READ brushColor WRITE setBrushColor)

public:
    enum ShapeType
    {
        stRectangle,
        stEllipse,
        stRoundSquare,
    };
    Q_ENUM(ShapeType)

    explicit TShape(QWidget* parent = nullptr);

    ShapeType shape() const { return shape_; }
    void setShape(ShapeType shape);

    TColor brushColor() const { return brush_; }
    void setBrushColor(TColor color);

    // Paint events this shape has handled: lets tests see real repaints.
    int paintCount() const { return paintCount_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const QPixmap& look(TColor color);
    void drawShape(QPainter& painter, TColor color) const;

    ShapeType shape_ = stRectangle;
    TColor brush_ = 0xFFFFFF;
    int paintCount_ = 0;

    // The shape drawn in its last two colours: an indicator flips between two, so a
    // repaint is one copy instead of filling an outline.
    struct Look
    {
        TColor color = 0;
        QPixmap pixmap;
    };
    std::array<Look, 2> looks_;
    std::size_t newestLook_ = 0;
};
