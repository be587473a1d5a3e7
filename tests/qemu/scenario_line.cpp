// SPDX-License-Identifier: MIT
#include "scenario_line.h"

#include <QtTest>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

ScenarioLine::ScenarioLine()
{
    char name[64] = {};
    // On failure both descriptors stay -1 and path stays empty, which ok() reports.
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
        return;
    path = QString::fromLocal8Bit(name);
    // A program started later must not hold the far end too, or closing it here would
    // not unplug anything.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
}

ScenarioLine::~ScenarioLine()
{
    unplug();
    if (slave >= 0)
        ::close(slave);
}

void ScenarioLine::send(const QByteArray& bytes) const
{
    // A short or failed write fails the current test; QCOMPARE then returns from this function.
    QCOMPARE(::write(master, bytes.constData(), static_cast<size_t>(bytes.size())), bytes.size());
}

bool ScenarioLine::drained() const
{
    int queued = 0;
    // FIONREAD on our own slave descriptor counts the bytes the program has not yet read.
    return ioctl(slave, FIONREAD, &queued) == 0 && queued == 0;
}

void ScenarioLine::unplug()
{
    if (master >= 0)
        ::close(master);
    // Resetting master makes a later call, such as the destructor's, a no-op.
    master = -1;
}

QProcessEnvironment scenarioEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return environment;
}
