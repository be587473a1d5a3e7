// SPDX-License-Identifier: MIT
#pragma once

#include "pad/Color.h"

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <array>

class RepaintPacer;
class TLabel;

// A filled outline on the window: rectangle, ellipse or rounded square, with a
// one-pixel black pen. Assigning the colour it already has does nothing, so a steady
// pad costs no painting.
//
// A change of colour is the one thing a streaming pad repaints, so it is kept to one
// copy: each look holds the window's background around the outline and the captions
// that lie wholly on the shape, and those captions leave their painting to it. The
// window then paints nothing beneath the shape and nothing over it.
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
    ~TShape() override;

    ShapeType shape() const { return shape_; }
    void setShape(ShapeType shape);

    TColor brushColor() const { return brush_; }
    void setBrushColor(TColor color);

    // Paint events this shape has handled: lets tests see real repaints.
    int paintCount() const { return paintCount_; }

    // A caption drawn into the looks changed or moved: they are drawn again.
    void captionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    const QPixmap& look(TColor color);
    void drawShape(QPainter& painter, TColor color) const;
    // Forgets every look, and hands their captions back their own painting.
    void dropLooks();
    void takeCaptions();
    bool paintBackground(QPainter& painter) const;

    ShapeType shape_ = stRectangle;
    TColor brush_ = 0xFFFFFF;
    int paintCount_ = 0;
    QPointer<RepaintPacer> pacer_;
    QList<QPointer<TLabel>> captions_;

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
