// SPDX-License-Identifier: MIT
#include "profile/ProfileWords.h"

#include "pad/MapGrammar.h"

#include <QJsonObject>

namespace {

// Accepts only a JSON number that is whole and lies in [low, high], both ends included. For
// example, with 0 to 5000, 250.0 passes while 250.5 and -1 fail. On failure, result is left
// untouched.
bool readWhole(const QJsonValue& value, int low, int high, int& result)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    if (number != static_cast<double>(static_cast<long long>(number)) || number < low ||
        number > high)
        return false;
    result = static_cast<int>(number);
    return true;
}

} // namespace

// Each key of the "layers" object is a button, and its value is an object mapping other buttons to
// output words. field is updated before each check, so a failure names the deepest key reached.
// Words are parsed straight into mapping.layers, so entries read before a failure stay written.
// named records which buttons the file gave, for writeMappingWords.
bool readLayers(const QJsonValue& value, ButtonMapping& mapping, QString& field, QString& message)
{
    field = QStringLiteral("layers");
    if (!value.isObject()) {
        message = QStringLiteral("an object of LAYER BUTTON: { BUTTON: \"OUTPUT\" } expected");
        return false;
    }
    const QJsonObject layers = value.toObject();
    for (auto l = layers.begin(); l != layers.end(); ++l) {
        field = QStringLiteral("layers.") + l.key();
        const std::optional<std::size_t> layer = findButton(l.key().toStdString());
        if (!layer) {
            message = QStringLiteral("unknown button (A B Select Start Up Down Left Right)");
            return false;
        }
        if (!l.value().isObject()) {
            message = QStringLiteral("an object of BUTTON: \"OUTPUT\" expected");
            return false;
        }
        const QJsonObject words = l.value().toObject();
        for (auto b = words.begin(); b != words.end(); ++b) {
            field = QStringLiteral("layers.%1.%2").arg(l.key(), b.key());
            const std::optional<std::size_t> index = findButton(b.key().toStdString());
            // A key naming the layer's own button is refused, as is a name findButton does not
            // know. The check on index comes first so that *index is read only when it holds a
            // value.
            if (!index || *index == *layer) {
                message =
                    index ? QStringLiteral("a layer button cannot be in its own layer")
                          : QStringLiteral("unknown button (A B Select Start Up Down Left Right)");
                return false;
            }
            if (!b.value().isString()) {
                message = QStringLiteral("a text such as \"F5\" expected");
                return false;
            }
            std::string why;
            ButtonLayer& target = mapping.layers[*layer];
            // parseButtonWord fills the button's slot and hold slot in this layer. Its explanation
            // becomes the message, with field still naming the button.
            if (!parseButtonWord(b.value().toString().toStdString(), target.buttons[*index],
                                 target.holds[*index], why)) {
                message = QString::fromStdString(why);
                return false;
            }
            target.named[*index] = true;
        }
    }
    return true;
}

// Takes the range from kMinHoldMs to kMaxHoldMs inclusive. holdMs keeps its old value on failure.
bool readHoldMs(const QJsonValue& value, int& holdMs, QString& message)
{
    if (readWhole(value, kMinHoldMs, kMaxHoldMs, holdMs))
        return true;
    message = QStringLiteral("a whole number of milliseconds from %1 to %2 expected")
                  .arg(kMinHoldMs)
                  .arg(kMaxHoldMs);
    return false;
}

// Works on a copy and assigns speed only after every field and the cross-check have passed, so a
// failure leaves speed unchanged. Fields the object leaves out keep speed's current values. Unlike
// the line object, an unknown field here is an error.
bool readPointerSpeed(const QJsonValue& value, PointerSpeed& speed, QString& field,
                      QString& message)
{
    field = QStringLiteral("pointer");
    if (!value.isObject()) {
        message = QStringLiteral("an object of start, top and rampMs expected");
        return false;
    }
    const QJsonObject object = value.toObject();
    PointerSpeed read = speed;
    for (auto it = object.begin(); it != object.end(); ++it) {
        field = QStringLiteral("pointer.") + it.key();
        bool good = false;
        if (it.key() == QLatin1String("start"))
            good = readWhole(it.value(), 1, kMaxPointerSpeed, read.start);
        else if (it.key() == QLatin1String("top"))
            good = readWhole(it.value(), 1, kMaxPointerSpeed, read.top);
        else if (it.key() == QLatin1String("rampMs"))
            good = readWhole(it.value(), 0, kMaxPointerRampMs, read.rampMs);
        else {
            message = QStringLiteral("unknown field (start, top, rampMs)");
            return false;
        }
        if (!good) {
            message =
                it.key() == QLatin1String("rampMs")
                    ? QStringLiteral("a whole number of milliseconds from 0 to %1 expected")
                          .arg(kMaxPointerRampMs)
                    : QStringLiteral("a whole number of pixels a second from 1 to %1 expected")
                          .arg(kMaxPointerSpeed);
            return false;
        }
    }
    // Checked after the loop because start and top may come in either order. For example, start
    // 400 with top 300 fails here, naming pointer.top.
    if (read.top < read.start) {
        field = QStringLiteral("pointer.top");
        message = QStringLiteral("the top speed is below the start speed");
        return false;
    }
    speed = read;
    return true;
}

// readMappingWords treats any key other than "layers" and "pointer" as "holdMs", so it should be
// given only keys that this function accepts.
bool isMappingWordsField(const QString& key)
{
    return key == QLatin1String("layers") || key == QLatin1String("holdMs") ||
           key == QLatin1String("pointer");
}

bool readMappingWords(const QString& key, const QJsonValue& value, ButtonMapping& mapping,
                      QString& field, QString& message)
{
    if (key == QLatin1String("layers"))
        return readLayers(value, mapping, field, message);
    if (key == QLatin1String("pointer"))
        return readPointerSpeed(value, mapping.pointer, field, message);
    // readHoldMs takes no field parameter, so the field name is set here.
    field = key;
    return readHoldMs(value, mapping.holdMs, message);
}

// Writes only what differs from a file without these fields. Layers with no named buttons are
// skipped, and only named buttons are written. holdMs is written only when it is not
// kDefaultHoldMs. The pointer is written only when it is not a default PointerSpeed.
void writeMappingWords(const ButtonMapping& mapping, QJsonObject& root)
{
    QJsonObject layers;
    for (std::size_t l = 0; l < kButtonMap.size(); ++l) {
        const ButtonLayer& layer = mapping.layers[l];
        if (layer.empty())
            continue;
        QJsonObject words;
        for (std::size_t i = 0; i < kButtonMap.size(); ++i) {
            if (layer.named[i])
                words.insert(
                    QString::fromLatin1(kButtonMap[i].button),
                    QString::fromStdString(formatButtonWord(layer.buttons[i], layer.holds[i])));
        }
        // The layer is keyed by its button's name from kButtonMap, at the same index l as
        // mapping.layers.
        layers.insert(QString::fromLatin1(kButtonMap[l].button), words);
    }
    if (!layers.isEmpty())
        root.insert(QStringLiteral("layers"), layers);
    if (mapping.holdMs != kDefaultHoldMs)
        root.insert(QStringLiteral("holdMs"), mapping.holdMs);
    // When any pointer value differs from the default, all three are written together.
    if (!(mapping.pointer == PointerSpeed{})) {
        QJsonObject pointer;
        pointer.insert(QStringLiteral("start"), mapping.pointer.start);
        pointer.insert(QStringLiteral("top"), mapping.pointer.top);
        pointer.insert(QStringLiteral("rampMs"), mapping.pointer.rampMs);
        root.insert(QStringLiteral("pointer"), pointer);
    }
}
