// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The title that captions the program's message boxes: the program file's name
// without its folder and without everything from its first full stop on, its first
// character as it is and the rest in lower case.
QString applicationTitleFor(const QString& programPath);

// An error message as the message box shows it: a full stop is added unless the
// message is empty or already ends in a character that sorts at or before '.'
// (so "(...)" and "." endings stay as they are).
QString withFullStop(const QString& message);
