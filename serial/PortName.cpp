// SPDX-License-Identifier: MIT
#include "serial/PortName.h"

#include "serial/linux/PathStatus.h"

#include <QRegularExpression>

namespace {

// Byte b travels in a name as the code unit U+DC00 + b.
constexpr char16_t kCarriedByte = 0xDC00;

bool isCarriedByte(QChar c)
{
    // Only U+DC80..U+DCFF count, because only bytes 0x80..0xFF can fail to decode; an ASCII byte
    // always decodes as itself.
    return c.unicode() >= kCarriedByte + 0x80 && c.unicode() <= kCarriedByte + 0xFF;
}

// Length of the well-formed UTF-8 sequence at the start of s, or 0 when there is none
// (stray continuation byte, overlong form, surrogate, beyond U+10FFFF, cut short).
qsizetype utf8SequenceLength(const unsigned char* s, qsizetype available)
{
    const unsigned char lead = s[0];
    if (lead < 0x80)
        return 1;
    qsizetype length = 0;
    // E0 needs A0..BF against overlong forms, ED stops at 9F to exclude surrogates, F0 starts at
    // 90, and F4 ends at 8F to stay within U+10FFFF. For example, ED A0 80 gives 0.
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        // C0, C1 and F5..FF never lead, and 80..BF are continuation bytes.
        return 0;
    }
    // Checking available first keeps every read inside the buffer.
    if (available < length || s[1] < low || s[1] > high)
        return 0;
    for (qsizetype i = 2; i < length; ++i) {
        if ((s[i] & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

// A link counts even when what it names is gone for the moment.
bool present(const QString& path)
{
    return pathPresent(portNameToBytes(path)) == 0;
}

} // namespace

QString devicePath(const QString& portName, const QString& byIdFolder)
{
    if (portName.startsWith(QLatin1Char('/')))
        return portName;
    static const QRegularExpression legacy(QStringLiteral("^COM([1-9][0-9]{0,3})$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = legacy.match(portName);
    // COM1 gives /dev/ttyS0 and com12 gives /dev/ttyS11; COM0 or a leading zero does not match and
    // falls through to /dev.
    if (match.hasMatch())
        return QStringLiteral("/dev/ttyS%1").arg(match.captured(1).toInt() - 1);
    const QString underDev = QStringLiteral("/dev/") + portName;
    // The by-id folder is consulted only for a bare name absent from /dev. When neither exists,
    // the /dev path is returned, so the failure names it.
    if (!portName.contains(QLatin1Char('/')) && !present(underDev)) {
        const QString stable = byIdFolder + QLatin1Char('/') + portName;
        if (present(stable))
            return stable;
    }
    return underDev;
}

QString portNameFromBytes(const QByteArray& bytes)
{
    QString name;
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        const qsizetype length = utf8SequenceLength(s + i, size - i);
        // Each invalid byte is carried alone, and decoding resumes at the next byte, so a bad lead
        // cannot swallow what follows. For example, 'a' 0xFF 'b' becomes a, U+DCFF, b.
        if (length == 0) {
            name.append(QChar(char16_t(kCarriedByte + s[i])));
            ++i;
        } else {
            name.append(QString::fromUtf8(bytes.constData() + i, length));
            i += length;
        }
    }
    return name;
}

QByteArray portNameToBytes(const QString& name)
{
    QByteArray bytes;
    qsizetype textStart = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (!isCarriedByte(name.at(i)))
            continue;
        // The text before each carried byte is encoded as UTF-8, then the raw byte follows, so
        // bytes read by portNameFromBytes come back unchanged.
        bytes.append(name.mid(textStart, i - textStart).toUtf8());
        bytes.append(static_cast<char>(name.at(i).unicode() - kCarriedByte));
        textStart = i + 1;
    }
    bytes.append(name.mid(textStart).toUtf8());
    return bytes;
}

QString portNameForDisplay(const QString& name)
{
    QString shown;
    for (const QChar c : name) {
        // Carried bytes are all at least 0x80, so each one always shows as two hex digits.
        if (isCarriedByte(c))
            shown +=
                QStringLiteral("\\x") + QString::number(c.unicode() - kCarriedByte, 16).toUpper();
        else
            shown += c;
    }
    return shown;
}
