// SPDX-License-Identifier: MIT
#include "profile/ProfileLine.h"

#include "profile/FlowControlChoice.h"

#include <QJsonObject>
#include <QStringList>
#include <array>

namespace {

// The index of each name is cast straight to the enum when reading, and the enum value is used as
// an index when writing. Both arrays must therefore list their words in the enums' order: "1.5" at
// 1, "even" at 2.
constexpr std::array<const char*, 5> kParityNames{"none", "odd", "even", "mark", "space"};
constexpr std::array<const char*, 3> kStopBitNames{"1", "1.5", "2"};

// Copies the names out of kFlowControlChoices at compile time, so that indexOf and listOf can take
// them like the other tables. Index i stays the choice index that flowControlFor and
// flowControlChoice use.
constexpr std::array<const char*, kFlowControlChoices.size()> flowNames()
{
    std::array<const char*, kFlowControlChoices.size()> names{};
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = kFlowControlChoices[i].name;
    return names;
}
constexpr std::array<const char*, kFlowControlChoices.size()> kFlowNames = flowNames();

// Gives, for example, "p.json: field "line.parity": one of none, odd, even, mark, space expected".
QString fieldError(const QString& path, const QString& field, const QString& message)
{
    return QStringLiteral("%1: field \"%2\": %3").arg(path, field, message);
}

// Compares exactly, case included, and returns -1 on a miss. A JSON value that is not a string
// reaches here as an empty QString from toString(). It matches no name, so a wrong type gets the
// same message as a wrong word.
template <std::size_t N> int indexOf(const std::array<const char*, N>& names, const QString& value)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (value == QLatin1String(names[i]))
            return static_cast<int>(i);
    }
    return -1;
}

template <std::size_t N> QString listOf(const std::array<const char*, N>& names)
{
    QStringList list;
    for (const char* name : names)
        list << QString::fromLatin1(name);
    return list.join(QStringLiteral(", "));
}

} // namespace

// Fields may come in any order. Each known field overwrites only its own member of line, so fields
// the object leaves out keep the values the caller put there. Reading stops at the first bad
// value, so when this returns false, the fields before it have already been written into line.
bool readLine(const QJsonObject& object, const QString& path, LineSettings& line, QString& error)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString field = QStringLiteral("line.") + it.key();
        const QJsonValue value = it.value();
        if (it.key() == QLatin1String("baud")) {
            const int baud = value.toInt(-1);
            if (!value.isDouble() || baud <= 0 || value.toDouble() != baud) {
                error =
                    fieldError(path, field, QStringLiteral("a rate in bits per second expected"));
                return false;
            }
            bool listed = false;
            QStringList rates;
            // Walks every rate enum from br110 to br256000. It collects each rate's bits for the
            // error text and picks the enum whose bits equal baud. The custom rate passed is 0,
            // since the listed rates take none. The whole list is built even after a match, but it
            // is shown only on failure.
            for (int rate = br110; rate <= br256000; ++rate) {
                const unsigned bits = baudRateValue(static_cast<TBaudRate>(rate), 0);
                rates << QString::number(bits);
                if (bits == static_cast<unsigned>(baud)) {
                    line.BaudRate = static_cast<TBaudRate>(rate);
                    listed = true;
                }
            }
            if (!listed) {
                error = fieldError(
                    path, field,
                    QStringLiteral("one of %1 expected").arg(rates.join(QStringLiteral(", "))));
                return false;
            }
        } else if (it.key() == QLatin1String("dataBits")) {
            const int bits = value.toInt(-1);
            if (bits < 5 || bits > 8 || value.toDouble() != bits) {
                error = fieldError(path, field, QStringLiteral("5, 6, 7 or 8 expected"));
                return false;
            }
            line.DataBits = static_cast<TDataBits>(bits - 5);
        } else if (it.key() == QLatin1String("stopBits")) {
            // Stop bits are words rather than numbers so that "1.5" is read exactly; it becomes
            // index 1.
            const int index = indexOf(kStopBitNames, value.toString());
            if (index < 0) {
                error = fieldError(path, field, QStringLiteral("\"1\", \"1.5\" or \"2\" expected"));
                return false;
            }
            line.StopBits = static_cast<TStopBits>(index);
        } else if (it.key() == QLatin1String("parity")) {
            const int index = indexOf(kParityNames, value.toString());
            if (index < 0) {
                error = fieldError(path, field,
                                   QStringLiteral("one of %1 expected").arg(listOf(kParityNames)));
                return false;
            }
            line.Parity = static_cast<TParityBits>(index);
        } else if (it.key() == QLatin1String("flowControl")) {
            const int index = indexOf(kFlowNames, value.toString());
            if (index < 0) {
                error = fieldError(path, field,
                                   QStringLiteral("one of %1 expected").arg(listOf(kFlowNames)));
                return false;
            }
            // The chosen name's index in kFlowControlChoices is passed to flowControlFor, together
            // with the line's current setting.
            line.FlowControl = flowControlFor(index, line.FlowControl);
        } else {
            // Later versions may add fields: this one reads what it knows.
            warnUnknownField(path, field, "baud, dataBits, stopBits, parity, flowControl");
        }
    }
    return true;
}

// Writes every field that readLine reads, inverting each conversion. For example, DataBits 3 is
// written as 8, and the baud enum plus CustomBaudRate is written as plain bits per second.
QJsonObject lineToJson(const LineSettings& line)
{
    QJsonObject object;
    object.insert(QStringLiteral("baud"),
                  static_cast<qint64>(baudRateValue(line.BaudRate, line.CustomBaudRate)));
    object.insert(QStringLiteral("dataBits"), static_cast<int>(line.DataBits) + 5);
    object.insert(QStringLiteral("stopBits"), QLatin1String(kStopBitNames[line.StopBits]));
    object.insert(QStringLiteral("parity"), QLatin1String(kParityNames[line.Parity]));
    const int flow = flowControlChoice(line.FlowControl);
    // A hand-made mix of handshakes has no name; the line then keeps its own.
    if (flow >= 0 && flow < static_cast<int>(kFlowNames.size()))
        object.insert(QStringLiteral("flowControl"),
                      QLatin1String(kFlowNames[static_cast<std::size_t>(flow)]));
    return object;
}
