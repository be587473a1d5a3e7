// SPDX-License-Identifier: MIT
#include "widgets/RepaintPacer.h"

#include <QWidget>

RepaintPacer::RepaintPacer(QObject* window) : QObject(window)
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &RepaintPacer::flush);
}

void RepaintPacer::update(QWidget* widget)
{
    QWidget* window = widget->window();
    auto* pacer = window->findChild<RepaintPacer*>(QString(), Qt::FindDirectChildrenOnly);
    if (!pacer)
        pacer = new RepaintPacer(window);
    pacer->request(widget);
}

bool RepaintPacer::pending(const QWidget* window)
{
    const auto* pacer = window->findChild<RepaintPacer*>(QString(), Qt::FindDirectChildrenOnly);
    return pacer && pacer->timer_.isActive();
}

void RepaintPacer::request(QWidget* widget)
{
    if (!timer_.isActive() && (!sinceFlush_.isValid() || sinceFlush_.elapsed() >= kFrameMs)) {
        widget->update();
        sinceFlush_.restart();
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
        if (widget)
            widget->update();
    }
    pending_.clear();
    sinceFlush_.restart();
}
