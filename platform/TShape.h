#pragma once

#include "pad/Color.h"

#include <QWidget>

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

private:
    ShapeType shape_ = stRectangle;
    TColor brush_ = 0xFFFFFF;
    int paintCount_ = 0;
};
