// SPDX-License-Identifier: MIT
#include "ConnectedProgram.h"

#include <QProcessEnvironment>
#include <QThread>
#include <cstring>

// Arguments are read in pairs from argv[1], so a flag given without a value after it is ignored,
// and an unknown flag also skips the word after it; for {prog, --seconds, 3}, i=1 passes 2<3 and
// seconds becomes 3, while a non-numeric value gives 0.
BenchOptions benchOptions(int argc, char* argv[], const QString& kestrafin, int seconds)
{
    BenchOptions options{kestrafin, seconds};
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--kestrafin") == 0)
            options.kestrafin = QString::fromLocal8Bit(argv[i + 1]);
        else if (std::strcmp(argv[i], "--seconds") == 0)
            options.seconds = std::atoi(argv[i + 1]);
    }
    return options;
}

bool ConnectedProgram::start(const QString& kestrafin, const QString& port, std::string& error,
                             const std::string& display)
{
    // A private X server is started only when no display is given; otherwise the caller's display
    // is used as it is.
    if (display.empty() && !server_.start(error))
        return false;
    const std::string on = display.empty() ? server_.display() : display;
    probe_ = std::make_unique<X11Probe>(on);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromStdString(on));
    env.insert("QT_QPA_PLATFORM", "xcb");
    process.setProcessEnvironment(env);
    process.start(kestrafin, {"--port", port, "--connect"});
    if (!process.waitForStarted()) {
        error = "cannot start " + kestrafin.toStdString();
        return false;
    }
    pid = static_cast<pid_t>(process.processId());
    // There is no time limit here: if the window never appears, this polls every 20 ms forever.
    while (!probe_->findWindow("Kestrafin - by Orrendal"))
        QThread::msleep(20);
    QThread::msleep(700); // first paint, and the port opened
    return true;
}

ConnectedProgram::~ConnectedProgram()
{
    // This runs before the members are destroyed, so the program is asked to quit while its X
    // server still runs; it waits at most 5 s.
    process.terminate();
    process.waitForFinished(5000);
}
