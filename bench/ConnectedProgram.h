// SPDX-License-Identifier: MIT
#pragma once

#include "support/X11Probe.h"
#include "support/XvfbServer.h"

#include <QProcess>
#include <QString>
#include <memory>
#include <string>
#include <sys/types.h>

// What the benchmarks that watch kestrafin from outside share: their two options,
// and the program started connected (--connect), on a private Xvfb or on the
// benchmark's own.
struct BenchOptions
{
    QString kestrafin;
    int seconds = 0;
};
// Reads --kestrafin PATH and --seconds N.
BenchOptions benchOptions(int argc, char* argv[], const QString& kestrafin, int seconds);

class ConnectedProgram
{
public:
    // Starts kestrafin on port and connects it, on display or else on an X server of
    // its own; false with error filled on failure.
    bool start(const QString& kestrafin, const QString& port, std::string& error,
               const std::string& display = {});
    ~ConnectedProgram();

    QProcess process;
    pid_t pid = -1;

private:
    XvfbServer server_;
    std::unique_ptr<X11Probe> probe_;
};
