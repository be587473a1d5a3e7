// SPDX-License-Identifier: MIT
// What kestrafin costs while it waits for a pad that was unplugged: CPU time and
// wake-ups (context switches of all threads) of the program and its key guardian with
// the port open and idle, then with the device gone and the program waiting for its
// path to come back, and how long it takes to be reading again once the path is back.
// A pseudo-terminal behind a link in a temporary folder stands in for the pad under
// /dev/serial/by-id, on a private Xvfb. Prints figures; asserts nothing.
//
//   replugbench [--kestrafin PATH] [--seconds N]
#include "ConnectedProgram.h"
#include "support/ProcessStats.h"
#include "support/Procfs.h"
#include "support/Pty.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace {

struct Cost
{
    double cpuSeconds = 0;
    double wakeupsPerSecond = 0;
};

// What each process uses over the next seconds, after a second for the last event to
// settle; both are measured over the same stretch.
std::pair<Cost, Cost> costOver(pid_t program, pid_t guardian, int seconds)
{
    QThread::sleep(1);
    const ProcessUsage p0 = processUsage(program), g0 = processUsage(guardian);
    QThread::sleep(static_cast<unsigned long>(seconds));
    const ProcessUsage p1 = processUsage(program), g1 = processUsage(guardian);
    auto cost = [seconds](const ProcessUsage& a, const ProcessUsage& b) {
        return Cost{b.cpuSeconds - a.cpuSeconds,
                    double(b.contextSwitches - a.contextSwitches) / seconds};
    };
    return {cost(p0, p1), cost(g0, g1)};
}

// Milliseconds from t's start until the program's standard error holds text, or -1
// after 10 s.
double msUntil(QProcess& program, QString& errors, const QString& text, const QElapsedTimer& t)
{
    while (!errors.contains(text) && t.elapsed() < 10000) {
        program.waitForReadyRead(50);
        errors += QString::fromLocal8Bit(program.readAllStandardError());
    }
    return errors.contains(text) ? double(t.nsecsElapsed()) / 1e6 : -1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const BenchOptions options = benchOptions(argc, argv, QStringLiteral("kestrafin"), 10);
    const int seconds = options.seconds;
    QTemporaryDir dir;
    const QString byId = dir.filePath(QStringLiteral("by-id"));
    const QString link = byId + QStringLiteral("/usb-Bench_Pad_0001-if00");
    QDir().mkpath(byId);
    auto pty = std::make_unique<Pty>();
    QFile::link(pty->path(), link);

    ConnectedProgram running;
    QProcess& program = running.process;
    program.setReadChannel(QProcess::StandardError);
    std::string why;
    if (!running.start(options.kestrafin, link, why)) {
        std::fprintf(stderr, "replugbench: %s\n", why.c_str());
        return 1;
    }
    const pid_t pid = running.pid;
    // A press and its release, apart: one batch would apply only the press.
    pty->send("\xFE");
    QThread::msleep(100);
    pty->send("\xFF");
    const pid_t guardian = procfs::childNamed(pid, "kestrafin-keys");

    const auto [openProgram, openGuardian] = costOver(pid, guardian, seconds);
    QString errors;
    // As udev does: the link goes, and its folder with it when it was the last.
    QFile::remove(link);
    QDir().rmdir(byId);
    QElapsedTimer unplugged;
    unplugged.start();
    pty->unplug();
    const double lostMs =
        msUntil(program, errors, QStringLiteral("waiting for it to come back"), unplugged);
    const auto [waitProgram, waitGuardian] = costOver(pid, guardian, seconds);

    Pty again;
    QElapsedTimer plugged;
    plugged.start();
    QDir().mkpath(byId);
    QFile::link(again.path(), link);
    const double backMs =
        msUntil(program, errors, QStringLiteral("back; pad input resumes"), plugged);

    std::printf("\nreplug: %d s with the port open and idle, then %d s waiting for the "
                "unplugged device\n",
                seconds, seconds);
    std::printf("%-28s %10s %10s %12s %12s\n", "", "CPU s", "wakeups/s", "guardian CPU",
                "guardian w/s");
    std::printf("%-28s %10.3f %10.2f %12.3f %12.2f\n", "open, idle", openProgram.cpuSeconds,
                openProgram.wakeupsPerSecond, openGuardian.cpuSeconds,
                openGuardian.wakeupsPerSecond);
    std::printf("%-28s %10.3f %10.2f %12.3f %12.2f\n", "waiting for the device",
                waitProgram.cpuSeconds, waitProgram.wakeupsPerSecond, waitGuardian.cpuSeconds,
                waitGuardian.wakeupsPerSecond);
    std::printf("unplug -> waiting line: %.1f ms; link back -> reading again: %.1f ms\n", lostMs,
                backMs);
    if (lostMs < 0 || backMs < 0)
        std::printf("a line did not come; standard error:\n%s", qPrintable(errors));
    return 0;
}
