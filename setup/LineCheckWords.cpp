// SPDX-License-Identifier: MIT
#include "setup/LineCheckWords.h"

#include "serial/PortName.h"

#include <cmath>

namespace {

// Converts to floating-point seconds without truncation, so 1500000000 ns gives 1.5.
double seconds(std::chrono::nanoseconds span)
{
    return std::chrono::duration<double>(span).count();
}

QChar parityLetter(TParityBits parity)
{
    switch (parity) {
    case prNone:
        return QLatin1Char('N');
    case prOdd:
        return QLatin1Char('O');
    case prEven:
        return QLatin1Char('E');
    case prMark:
        return QLatin1Char('M');
    case prSpace:
        return QLatin1Char('S');
    }
    // Returned only for a value outside the enumeration.
    return QLatin1Char('?');
}

QString stopBitsText(TStopBits bits)
{
    switch (bits) {
    case sbOneStopBit:
        return QStringLiteral("1");
    case sbOne5StopBits:
        return QStringLiteral("1.5");
    case sbTwoStopBits:
        return QStringLiteral("2");
    }
    // Returned only for a value outside the enumeration.
    return QStringLiteral("?");
}

} // namespace

QString samplesPerSecondText(const LineFigures& figures)
{
    // A pad that sends only on change has a rate below one; rounding it away would say
    // nothing came.
    const double rate = figures.samplesPerSecond;
    // One decimal below 10 samples per second, none from 10 up: 0.4 shows as 0.4, and 12.6 as 13.
    return QString::number(rate, 'f', rate < 10 ? 1 : 0);
}

QString valuesText(const LineFigures& figures)
{
    if (figures.values.empty())
        return QStringLiteral("none");
    QStringList words;
    for (const std::uint8_t value : figures.values)
        words << QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0'));
    QString text = words.join(QLatin1Char(' '));
    // otherValues counts the values not listed, so 3 adds " and 3 more" after the listed ones.
    if (figures.otherValues > 0)
        text += QStringLiteral(" and %1 more").arg(figures.otherValues);
    return text;
}

QString silenceText(std::chrono::nanoseconds silence)
{
    // Always three decimals, so 1.5 s shows as 1.500 s.
    return QStringLiteral("%1 s").arg(seconds(silence), 0, 'f', 3);
}

QString longestSilenceText(const LineFigures& figures)
{
    // With no sample at all, the longest silence is shown as none rather than as a time.
    return figures.samples == 0 ? QStringLiteral("none") : silenceText(figures.longestSilence);
}

QString errorCountsText(const LineFigures& figures)
{
    // Missing counts are reported as the driver's lack of them, not as zero errors.
    if (!figures.errors)
        return QStringLiteral("not reported by this driver");
    const LineErrorCounts& e = *figures.errors;
    return QStringLiteral("framing %1, parity %2, overrun %3, buffer overrun %4, breaks %5")
        .arg(e.framing)
        .arg(e.parity)
        .arg(e.overrun)
        .arg(e.bufferOverrun)
        .arg(e.breaks);
}

QString verdictText(const LineFigures& figures, unsigned baud)
{
    switch (figures.verdict) {
    case LineVerdict::nothingArrived:
        return QStringLiteral("nothing arrived in %1 s: check the cable, the port, and that the "
                              "firmware writes to the serial port")
            .arg(QString::number(std::round(seconds(figures.elapsed) * 10) / 10, 'g', 6));
    case LineVerdict::wrongRateOrFraming:
        // The baud printed is the rate this line was opened with; the 8N1 framing is fixed in the
        // text, whatever framing was set.
        return QStringLiteral("the line's rate or framing is likely wrong: the firmware and "
                              "Kestrafin must both use %1 baud, 8N1")
            .arg(baud);
    case LineVerdict::text:
        return QStringLiteral("the device sends text (digits, letters, line ends): write the pad "
                              "state as one byte, e.g. Serial.write(state), not Serial.print");
    case LineVerdict::allPressed:
        return QStringLiteral("all buttons read as pressed: the pad may be active-high or "
                              "unplugged from the board; invert the byte or check the data wire");
    case LineVerdict::padBytes:
        // padBytes leaves the switch for the shared return below, which any value outside the
        // enumeration also reaches.
        break;
    }
    return QStringLiteral("pad bytes at %1 samples/s").arg(samplesPerSecondText(figures));
}

QString lineSettingsText(const LineSettings& settings)
{
    // The data bit count is five plus the enumerator's value, and parity and stop bits follow
    // without spaces, so a 115200-baud line with eight data bits, no parity and one stop bit reads
    // "115200 baud 8N1".
    return QStringLiteral("%1 baud %2%3%4")
        .arg(baudRateValue(settings.BaudRate, settings.CustomBaudRate))
        .arg(5 + static_cast<int>(settings.DataBits))
        .arg(parityLetter(settings.Parity))
        .arg(stopBitsText(settings.StopBits));
}

QStringList lineCheckReport(const QString& device, const LineSettings& settings,
                            const LineFigures& figures)
{
    // Worked out once here for the verdict, which names the rate the firmware has to match.
    const unsigned baud = baudRateValue(settings.BaudRate, settings.CustomBaudRate);
    // Seven labelled lines in a fixed order, ending with the verdict; the silence after opening
    // gets its own line, apart from the longest silence.
    return {
        QStringLiteral("port: %1, %2").arg(portNameForDisplay(device), lineSettingsText(settings)),
        QStringLiteral("samples per second: %1").arg(samplesPerSecondText(figures)),
        QStringLiteral("distinct values: %1").arg(valuesText(figures)),
        QStringLiteral("longest silence: %1").arg(longestSilenceText(figures)),
        QStringLiteral("silence after opening: %1 (not counted as the longest)")
            .arg(silenceText(figures.openingSilence)),
        QStringLiteral("line errors: %1").arg(errorCountsText(figures)),
        QStringLiteral("verdict: %1").arg(verdictText(figures, baud)),
    };
}
