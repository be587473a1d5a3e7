// SPDX-License-Identifier: MIT
#pragma once

#include "serial/EComPort.h"
#include "setup/PortMessages.h"

#include <QString>
#include <exception>
#include <utility>

class QWidget;

// The one error box of the window and its menus: a critical message box captioned
// with the application title; then the event loop goes on. It is also where an error
// that leaves a click handler ends: exceptions must never unwind through the toolkit's
// own frames. The message is the box's main text, kept as the error says it; a hint on
// what to do goes below it. The box lies over parent, or the active window when none
// is given.
void showError(const QString& title, const QString& message, const QString& hint = {},
               QWidget* parent = nullptr);

template <typename Handler> void runGuarded(const QString& title, Handler&& handler)
{
    try {
        std::forward<Handler>(handler)();
    } catch (const EComPort& error) {
        showError(title, QString::fromUtf8(error.what()), hintFor(error));
    } catch (const std::exception& error) {
        showError(title, QString::fromUtf8(error.what()));
    } catch (...) {
        showError(title, QStringLiteral("Unknown error"));
    }
}
