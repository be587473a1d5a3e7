// SPDX-License-Identifier: MIT
#pragma once

#include "pad/ButtonMapping.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The profile's fields beyond the buttons' own words: "layers", "holdMs" and "pointer".
// A reader that fails names the field (as "layers.Select.A") and says what was expected.
bool isMappingWordsField(const QString& key);
// Reads one of those fields into mapping.
bool readMappingWords(const QString& key, const QJsonValue& value, ButtonMapping& mapping,
                      QString& field, QString& message);
bool readLayers(const QJsonValue& value, ButtonMapping& mapping, QString& field, QString& message);
bool readHoldMs(const QJsonValue& value, int& holdMs, QString& message);
bool readPointerSpeed(const QJsonValue& value, PointerSpeed& speed, QString& field,
                      QString& message);
// Writes the fields that differ from what a file without them means.
void writeMappingWords(const ButtonMapping& mapping, QJsonObject& root);
