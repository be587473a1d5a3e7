// SPDX-License-Identifier: MIT
// How soon kestrafin answers its user while a pad floods the line: the time from a
// click on "Configurações" until the setup dialog is mapped, with random bytes written
// at full speed, and the time from a close request until the program has exited, with
// a 115200-baud stream of random bytes. The real binary on a private Xvfb, a
// pseudo-terminal as the line. Prints figures; asserts nothing.
//
//   dialogbench [--kestrafin PATH] [--rounds N]
#include "support/Pty.h"
#include "support/X11Probe.h"
#include "support/XvfbServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

const int kScreenW = 1024, kScreenH = 768;
const int kLeft = (kScreenW - 362) / 2, kTop = (kScreenH - 176) / 2;
const char* const kTitle = "Kestrafin - by Orrendal";

// Writes random bytes to the line until stopped: as fast as the line takes them, or
// in chunks of 115 bytes every 10 ms (115200 baud).
class Flood
{
public:
    Flood(Pty& pty, bool paced)
        : writer_([this, &pty, paced] {
              std::mt19937 random(7);
              std::string chunk(paced ? 115 : 4096, '\0');
              while (!stop_) {
                  for (char& c : chunk)
                      c = static_cast<char>(random());
                  pty.send(chunk);
                  if (paced)
                      std::this_thread::sleep_for(std::chrono::milliseconds(10));
              }
          })
    {
    }
    ~Flood()
    {
        stop_ = true;
        writer_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread writer_;
};

// Polls every millisecond until found() or 10 s; the milliseconds taken, or -1.
template <typename Found> double msUntil(Found found)
{
    QElapsedTimer t;
    t.start();
    while (!found()) {
        if (t.elapsed() > 10000)
            return -1;
        QThread::usleep(1000);
    }
    return double(t.nsecsElapsed()) / 1e6;
}

class Program
{
public:
    Program(const QString& kestrafin, const std::string& display, const QString& port)
        : probe(display)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QString::fromStdString(display));
        env.insert("QT_QPA_PLATFORM", "xcb");
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(kestrafin, {"--connect", "--port", port});
    }
    ~Program()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
        probe.releaseAllKeys();
    }

    // The window mapped and painted (its Right indicator red or green), so it answers.
    bool ready()
    {
        if (msUntil([this] { return (window = probe.findWindow(kTitle)) != 0; }) < 0)
            return false;
        return msUntil([this] {
                   const std::uint32_t p = probe.pixel(kLeft + 101, kTop + 61);
                   return p == 0xFF0000 || p == 0x008000;
               }) >= 0;
    }

    X11Probe probe;
    QProcess process;
    unsigned long window = 0;
};

struct Figures
{
    std::vector<double> ms;
    int failed = 0;
};

void print(const char* what, Figures figures)
{
    std::sort(figures.ms.begin(), figures.ms.end());
    if (figures.ms.empty()) {
        std::printf("%-46s no answer in %d rounds\n", what, figures.failed);
        return;
    }
    const auto at = [&](double q) {
        return figures.ms[static_cast<std::size_t>(q * double(figures.ms.size() - 1))];
    };
    std::printf("%-46s median %7.1f ms  p90 %7.1f ms  max %7.1f ms  (%zu rounds", what, at(0.5),
                at(0.9), figures.ms.back(), figures.ms.size());
    if (figures.failed)
        std::printf(", %d without an answer in 10 s", figures.failed);
    std::printf(")\n");
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QString kestrafin = QStringLiteral("kestrafin");
    int rounds = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--kestrafin") == 0)
            kestrafin = QString::fromLocal8Bit(argv[i + 1]);
        else if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    XvfbServer server;
    std::string why;
    if (!server.start(why)) {
        std::fprintf(stderr, "dialogbench: %s\n", why.c_str());
        return 1;
    }

    Figures opening;
    {
        Pty pty;
        Program program(kestrafin, server.display(), pty.path());
        if (!program.ready()) {
            std::fprintf(stderr, "dialogbench: the window of %s did not show\n",
                         qPrintable(kestrafin));
            return 1;
        }
        for (int round = 0; round < rounds; ++round) {
            Flood flood(pty, false);
            QThread::msleep(100); // the flood under way
            program.probe.click(kLeft + 96 + 37, kTop + 144 + 12);
            unsigned long setup = 0;
            const double ms =
                msUntil([&] { return (setup = program.probe.findWindow("Setup")) != 0; });
            if (ms < 0) {
                ++opening.failed;
                continue;
            }
            opening.ms.push_back(ms);
            program.probe.requestClose(setup);
            msUntil([&] { return program.probe.findWindow("Setup") == 0; });
        }
    }

    Figures closing;
    for (int round = 0; round < rounds; ++round) {
        Pty pty;
        Program program(kestrafin, server.display(), pty.path());
        if (!program.ready()) {
            std::fprintf(stderr, "dialogbench: round %d: the window did not show\n", round + 1);
            ++closing.failed;
            continue;
        }
        Flood flood(pty, true);
        QThread::msleep(500);
        QElapsedTimer t;
        t.start();
        program.probe.requestClose(program.window);
        if (program.process.waitForFinished(10000)) {
            closing.ms.push_back(double(t.nsecsElapsed()) / 1e6);
        } else {
            std::fprintf(stderr, "dialogbench: round %d: still running 10 s after the request\n",
                         round + 1);
            ++closing.failed;
        }
    }

    std::printf("kestrafin answering during a flood of the line\n");
    print("setup dialog mapped after the click", opening);
    print("program ended after the close request", closing);
    return 0;
}
