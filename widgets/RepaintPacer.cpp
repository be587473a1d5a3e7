// SPDX-License-Identifier: MIT
#include "widgets/RepaintPacer.h"

#include <QEvent>
#include <QWidget>

RepaintPacer::RepaintPacer(QObject* window) : QObject(window)
{
    // The filter watches the window's UpdateRequest events, which mark when an asked-for frame is
    // painted.
    window->installEventFilter(this);
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &RepaintPacer::flush);
}

RepaintPacer* RepaintPacer::of(QWidget* window)
{
    // The search is limited to direct children so that the window's own pacer is found. The
    // constructor parents the pacer to the window, so a second call finds the first pacer.
    auto* pacer = window->findChild<RepaintPacer*>(QString(), Qt::FindDirectChildrenOnly);
    return pacer ? pacer : new RepaintPacer(window);
}

void RepaintPacer::update(QWidget* widget)
{
    of(widget->window())->request(widget);
}

bool RepaintPacer::eventFilter(QObject*, QEvent* event)
{
    // Once Qt delivers the frame, later changes no longer join it and go through the pacing in
    // request.
    if (event->type() == QEvent::UpdateRequest)
        frameOpen_ = false;
    return false;
}

bool RepaintPacer::pending(const QWidget* window)
{
    const auto* pacer = window->findChild<RepaintPacer*>(QString(), Qt::FindDirectChildrenOnly);
    return pacer && pacer->timer_.isActive();
}

void RepaintPacer::request(QWidget* widget)
{
    // A frame asked for and not painted yet takes every change that comes before it:
    // the eight colours of one sample show together.
    if (frameOpen_) {
        widget->update();
        return;
    }
    // The first change ever, or one 16 ms or more after the last flush while no timer runs, paints
    // at once and opens a frame.
    if (!timer_.isActive() && (!sinceFlush_.isValid() || sinceFlush_.elapsed() >= kFrameMs)) {
        widget->update();
        sinceFlush_.restart();
        frameOpen_ = true;
        return;
    }
    if (!pending_.contains(widget))
        pending_.append(widget);
    if (!timer_.isActive())
        timer_.start(static_cast<int>(qMax<qint64>(0, kFrameMs - sinceFlush_.elapsed())));
}

void RepaintPacer::flush()
{
    for (const QPointer<QWidget>& widget : std::as_const(pending_)) {
        // A QPointer turns null when its widget is destroyed, so widgets deleted while waiting are
        // skipped.
        if (widget)
            widget->update();
    }
    pending_.clear();
    sinceFlush_.restart();
    // The flushed updates form an open frame, so changes made before that frame is painted join it
    // at once.
    frameOpen_ = true;
}
