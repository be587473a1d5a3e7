// SPDX-License-Identifier: MIT
// How long the UI thread spends on one frame of the pad picture: from the start of the
// window's update request (painting what changed) to the end of its flush to a real X
// server. A byte that arrives meanwhile waits for it, so this is the tail a sample can
// meet. Measured in-process, as wall time and as the thread's own CPU time, which a
// busy machine stretches less. Prints figures; never asserts.
#include "Statistics.h"
#include "app/ToolkitSettings.h"
#include "app/Unit1.h"
#include "fixtures/serial/FakeSerialDevice.h"
#include "pad/ButtonMap.h"
#include "pad/ButtonMapper.h"
#include "pad/KeySink.h"
#include "pad/Keyboard.h"
#include "support/XvfbServer.h"
#include "widgets/RepaintPacer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

namespace {

long long threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

long long wallNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Times every update request the main window handles: that is one whole frame.
class TimingApplication final : public QApplication
{
public:
    using QApplication::QApplication;
    QWidget* window = nullptr;
    std::vector<double> wallUs, cpuUs;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (receiver != window || event->type() != QEvent::UpdateRequest)
            return QApplication::notify(receiver, event);
        const long long wall0 = wallNs(), cpu0 = threadCpuNs();
        const bool done = QApplication::notify(receiver, event);
        cpuUs.push_back(static_cast<double>(threadCpuNs() - cpu0) / 1e3);
        wallUs.push_back(static_cast<double>(wallNs() - wall0) / 1e3);
        return done;
    }
};

struct NoKeys final : KeySink
{
    void sendKey(std::uint32_t, bool) override {}
};

void settleFor(int ms)
{
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The states a pad shows most, each as the screen holds it after partial repaints.
bool saveSnapshots(TForm1& form, const QString& folder)
{
    const unsigned char samples[] = {0xFF, 0x00, 0xAA, 0x55, 0xEE, 0xFF};
    for (const unsigned char sample : samples) {
        for (std::size_t i = 0; i < kButtonMap.size(); ++i) {
            const bool pressed = (sample & (1u << i)) == 0;
            form.indicator(kButtonMap[i].indicator)
                ->setBrushColor(pressed ? kPressedColor : kReleasedColor);
        }
        settleFor(100);
        const QString path =
            QStringLiteral("%1/window-%2.png").arg(folder).arg(sample, 2, 16, QLatin1Char('0'));
        if (!form.screen()->grabWindow(form.winId()).save(path)) {
            std::fprintf(stderr, "frame_times: cannot write %s\n", qPrintable(path));
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    int frames = 400;
    QString snapshots;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::printf("usage: %s [--frames N] [--snapshots DIR]\n"
                        "Changes one indicator, then all eight, N times each (default 400) on a\n"
                        "private Xvfb and prints the frame-time distribution in microseconds.\n"
                        "--snapshots saves the window as the screen shows it in a few states,\n"
                        "to compare two builds' pictures.\n",
                        argv[0]);
            return 0;
        }
        if (!std::strcmp(argv[i], "--frames") && i + 1 < argc)
            frames = std::atoi(argv[++i]);
        if (!std::strcmp(argv[i], "--snapshots") && i + 1 < argc)
            snapshots = QString::fromLocal8Bit(argv[++i]);
    }
    XvfbServer server;
    std::string why;
    if (!server.start(why)) {
        std::fprintf(stderr, "frame_times: %s\n", why.c_str());
        return 1;
    }
    qputenv("DISPLAY", server.display().c_str());
    qputenv("QT_QPA_PLATFORM", "xcb");
    chooseToolkitSettings();
    TimingApplication application(argc, argv);
    NoKeys keys;
    Keyboard keyboard(&keys);
    ButtonMapper mapper(keyboard);
    TForm1 form(mapper, std::make_unique<FakeSerialDevice>());
    application.window = &form;
    form.show();
    settleFor(500);

    if (!snapshots.isEmpty())
        return saveSnapshots(form, snapshots) ? 0 : 1;

    std::printf("frame time, update request to flushed (us; %d frames a row)\n", frames);
    std::printf("%-18s %-5s %8s %8s %8s %8s\n", "", "", "p50", "p90", "p99", "max");
    for (const bool allEight : {false, true}) {
        application.wallUs.clear();
        application.cpuUs.clear();
        for (int i = 0; i < frames; ++i) {
            const TColor color = i % 2 ? kReleasedColor : kPressedColor;
            if (allEight) {
                for (const ButtonRow& row : kButtonMap)
                    form.indicator(row.indicator)->setBrushColor(color);
            } else {
                form.A->setBrushColor(color);
            }
            const std::size_t before = application.wallUs.size();
            QElapsedTimer waited;
            waited.start();
            while (application.wallUs.size() == before && waited.elapsed() < 1000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // Past the pacer's frame, so the next change paints at once as a lone one.
            std::this_thread::sleep_for(std::chrono::milliseconds(RepaintPacer::kFrameMs + 2));
            QCoreApplication::processEvents();
        }
        const char* name = allEight ? "all eight change" : "one changes";
        const Percentiles wall = percentiles(application.wallUs);
        const Percentiles cpu = percentiles(application.cpuUs);
        std::printf("%-18s %-5s %8.1f %8.1f %8.1f %8.1f\n", name, "wall", wall.p50, wall.p90,
                    wall.p99, wall.max);
        std::printf("%-18s %-5s %8.1f %8.1f %8.1f %8.1f\n", "", "cpu", cpu.p50, cpu.p90, cpu.p99,
                    cpu.max);
    }
    return 0;
}
