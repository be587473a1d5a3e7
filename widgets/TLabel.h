// SPDX-License-Identifier: MIT
#pragma once

#include "pad/Color.h"

#include <QStaticText>
#include <QWidget>

// A caption drawn over the pad picture with a transparent background. The text is
// laid out once: it is repainted whenever the shape beneath it changes colour, which
// under a streaming pad is many times a second.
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

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QStaticText text_;
    bool laidOut_ = false;
    TColor color_ = 0;
};
