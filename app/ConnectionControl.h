// SPDX-License-Identifier: MIT
#pragma once

#include "serial/LineSettings.h"

#include <QString>
#include <optional>

class QAbstractButton;
class QWidget;
class TComPort;

// Flips the connection and shows on the button what its next click will do. When
// opening or closing fails the caption keeps its text and the error propagates.
void toggleConnection(TComPort& porta, QAbstractButton& btConect);

// Shows the setup dialog for porta and applies it on "OK". sysClassTty is where the
// kernel lists serial devices, byIdFolder where udev keeps their stable names.
void showSerialSetup(TComPort& porta, QWidget* parent,
                     const QString& sysClassTty = QStringLiteral("/sys/class/tty"),
                     const QString& byIdFolder = QStringLiteral("/dev/serial/by-id"));

// Puts a port and its line in force as the setup dialog's OK does, in one batch: a
// changed port closes the open one and opens the new one. An empty port, or no line,
// keeps the one in force.
void applyPortAndLine(TComPort& porta, const QString& port,
                      const std::optional<LineSettings>& line);
