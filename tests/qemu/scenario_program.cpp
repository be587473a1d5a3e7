// SPDX-License-Identifier: MIT
#include "scenario_program.h"

#include <QElapsedTimer>
#include <QtTest>
#include <libevdev/libevdev.h>
#include <linux/input.h>

QString eventText(const EvdevProbe::Event& event)
{
    if (event.type == EV_SYN && event.code == SYN_REPORT)
        return QStringLiteral("SYN");
    const char* name = libevdev_event_code_get_name(event.type, event.code);
    // A code libevdev has no name for prints as "?=value".
    return QStringLiteral("%1=%2").arg(name ? name : "?").arg(event.value);
}

QString nextReport(EvdevProbe& probe, int timeoutMs)
{
    QStringList events;
    // When the timeout comes before a SYN, the result is the partial events without "SYN", or an
    // empty string when nothing came; callers treat empty as "nothing sent".
    while (const auto event = probe.next(timeoutMs)) {
        events << eventText(*event);
        if (events.back() == QLatin1String("SYN"))
            break;
    }
    return events.join(' ');
}

ScenarioProgram::~ScenarioProgram()
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
}

void ScenarioProgram::start(const QStringList& extra)
{
    process.setProcessEnvironment(scenarioEnvironment());
    // The program's stderr goes straight to the test's output.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(KESTRAFIN_BINARY),
                  QStringList{"--keys", "uinput", "--connect", "--port", line.path} + extra);
    QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
}

std::unique_ptr<EvdevProbe> ScenarioProgram::waitForDevice(const char* name)
{
    QElapsedTimer waited;
    waited.start();
    std::unique_ptr<EvdevProbe> probe;
    // Each try waits up to 200 ms. The zero-length waitForFinished refreshes the process state, so
    // a program that has exited ends the wait at once instead of after kAppears.
    while (!(probe = EvdevProbe::find(name, 200))) {
        process.waitForFinished(0);
        if (process.state() == QProcess::NotRunning || waited.elapsed() > kAppears)
            return nullptr;
    }
    return probe;
}

bool ScenarioProgram::waitForLine(EvdevProbe& probe, const QString& pressed,
                                  const QString& released)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 2 * kAppears) {
        line.send(0xFE);
        // A new press is sent only after the program has consumed the last one, so unread presses
        // never pile up on the line.
        while (!line.drained())
            QTest::qSleep(50);
        const QString report = nextReport(probe, 300);
        if (report.isEmpty())
            continue;
        line.send(0xFF);
        // Only the first report that arrives is judged; a mismatch returns false rather than
        // trying again.
        return report == pressed && nextReport(probe) == released;
    }
    return false;
}
