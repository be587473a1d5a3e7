// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

// Repaints a window's widgets at most once per frame. An isolated change paints at
// once; a flood of changes (a pad streaming at full line speed) is painted once per
// frame instead of once per sample, which no screen could show anyway. Nothing is
// armed while nothing changes.
class RepaintPacer : public QObject
{
    Q_OBJECT

public:
    static constexpr int kFrameMs = 16;

    // The pacer of window, made on first use. Widgets that change often keep it
    // rather than ask for it on every change.
    static RepaintPacer* of(QWidget* window);
    // Marks widget for repainting through the pacer of its window.
    static void update(QWidget* widget);
    // Whether repaints of window's widgets still wait for their frame.
    static bool pending(const QWidget* window);

    // Marks widget, which lies in this pacer's window, for repainting.
    void request(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit RepaintPacer(QObject* window);
    void flush();

    QList<QPointer<QWidget>> pending_;
    QElapsedTimer sinceFlush_;
    QTimer timer_;
    bool frameOpen_ = false;
};
