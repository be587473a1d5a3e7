// SPDX-License-Identifier: MIT
#pragma once

#include "pad/Color.h"

#include <QPointer>
#include <QStaticText>
#include <QWidget>

class QPainter;
class TShape;

// A caption drawn over the pad picture with a transparent background. The text is
// laid out once. A caption that lies wholly on a shape is drawn by that shape, into
// the looks it keeps, so a change of the shape's colour, which under a streaming pad
// comes many times a second, repaints no caption.
class TLabel : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(unsigned textColor READ textColor WRITE setTextColor)
    Q_PROPERTY(QString fontFamily READ fontFamily WRITE setFontFamily)
    Q_PROPERTY(int fontPixelSize READ fontPixelSize WRITE setFontPixelSize)
    Q_PROPERTY(bool fontBold READ fontBold WRITE setFontBold)

public:
    explicit TLabel(QWidget* parent = nullptr);
    ~TLabel() override;

    QString text() const { return text_.text(); }
    void setText(const QString& text);

    TColor textColor() const { return color_; }
    void setTextColor(TColor color);

    QString fontFamily() const { return font().family(); }
    void setFontFamily(const QString& family);
    int fontPixelSize() const { return font().pixelSize(); }
    void setFontPixelSize(int pixels);
    bool fontBold() const { return font().bold(); }
    void setFontBold(bool bold);

    // Draws the caption with painter's origin at the caption's top-left corner.
    void drawCaption(QPainter& painter);
    // The shape that draws this caption, or nullptr when it paints itself.
    void setBackdrop(TShape* shape);
    TShape* backdrop() const { return backdrop_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // What the caption shows changed: the shape drawing it has to draw it anew.
    void changed();

    QPointer<TShape> backdrop_;
    QStaticText text_;
    bool laidOut_ = false;
    TColor color_ = 0;
};
