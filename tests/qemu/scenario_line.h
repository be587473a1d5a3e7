// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

// Software emulation is slow and the machine is shared: these only bound a hang.
inline constexpr int kAppears = 60000;
inline constexpr int kArrives = 20000;

// The far end of a serial line, for the program the guest scenarios run.
class ScenarioLine
{
public:
    ScenarioLine();
    ~ScenarioLine();
    ScenarioLine(const ScenarioLine&) = delete;
    ScenarioLine& operator=(const ScenarioLine&) = delete;

    bool ok() const { return master >= 0; }
    void send(const QByteArray& bytes) const;
    void send(unsigned char sample) const { send(QByteArray(1, static_cast<char>(sample))); }
    // True once the program has read (or discarded) everything sent.
    bool drained() const;
    // Closes the far end: the device end hangs up.
    void unplug();

    int master = -1;
    // Our own descriptor of the device end, to see what still waits there to be read.
    int slave = -1;
    QString path;
};

// The program's environment in the guest: the offscreen platform and no display, so
// that its devices are all it has to send through.
QProcessEnvironment scenarioEnvironment();
