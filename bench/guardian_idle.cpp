// SPDX-License-Identifier: MIT
// What the key guardian costs while the program lives: wake-ups and memory of the
// program and its guardian, side by side, on a private Xvfb with the port open on a
// pseudo-terminal and nothing arriving. Prints figures; asserts nothing.
//
//   guardian_idle [--kestrafin PATH] [--seconds N]
#include "ConnectedProgram.h"
#include "support/ProcessStats.h"
#include "support/Procfs.h"
#include "support/Pty.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>
#include <cstring>

namespace {

// Fields of /proc/PID/status or /proc/PID/smaps_rollup, in kB or as counts.
long field(pid_t pid, const char* file, const char* name)
{
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').at(0).toLong();
    }
    return -1;
}

void row(const char* who, pid_t pid, double wakeupsPerSecond)
{
    const long privateKb =
        field(pid, "smaps_rollup", "Private_Clean") + field(pid, "smaps_rollup", "Private_Dirty");
    std::printf("%-10s %10.2f %9ld %9ld %9ld %9ld %9ld %9ld\n", who, wakeupsPerSecond,
                field(pid, "status", "VmRSS"), field(pid, "status", "RssAnon"),
                field(pid, "status", "RssFile"), field(pid, "smaps_rollup", "Pss"), privateKb,
                field(pid, "status", "VmPTE"));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const BenchOptions options = benchOptions(argc, argv, QStringLiteral(KESTRAFIN_BINARY), 5);
    const int seconds = options.seconds;
    Pty pty;
    ConnectedProgram program;
    std::string why;
    if (!program.start(options.kestrafin, pty.path(), why)) {
        std::fprintf(stderr, "guardian_idle: %s\n", why.c_str());
        return 1;
    }
    const pid_t pid = program.pid;
    QThread::msleep(300); // settle
    const pid_t guardian = procfs::childNamed(pid, "kestrafin-keys");
    if (guardian <= 0) {
        std::fprintf(stderr, "guardian_idle: no guardian found\n");
        return 1;
    }

    // Context switches, all threads: each is a wake-up.
    const long programBefore = processUsage(pid).contextSwitches;
    const long guardianBefore = processUsage(guardian).contextSwitches;
    QThread::sleep(static_cast<unsigned long>(seconds));
    const double programRate = double(processUsage(pid).contextSwitches - programBefore) / seconds;
    const double guardianRate =
        double(processUsage(guardian).contextSwitches - guardianBefore) / seconds;

    std::printf("idle %d s, port open on a pty; memory in kB\n", seconds);
    std::printf("%-10s %10s %9s %9s %9s %9s %9s %9s\n", "", "wakeups/s", "VmRSS", "RssAnon",
                "RssFile", "Pss", "Private", "VmPTE");
    row("program", pid, programRate);
    row("guardian", guardian, guardianRate);
    return 0;
}
