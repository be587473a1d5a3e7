// SPDX-License-Identifier: MIT
#pragma once

#include "serial/LineSettings.h"

#include <QString>

class QJsonObject;

// The "line" object of a profile file: the setup dialog's rates and the words for data
// bits, stop bits, parity and flow control.
// Reads it into line; on a wrong value fills error with the file's path and the field.
bool readLine(const QJsonObject& object, const QString& path, LineSettings& line, QString& error);
QJsonObject lineToJson(const LineSettings& line);

// Later versions add fields: one this version does not know is a warning, naming it and
// the fields it knows, not the end of the file.
void warnUnknownField(const QString& path, const QString& field, const char* known);
