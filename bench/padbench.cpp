// SPDX-License-Identifier: MIT
// Measures kestrafin side by side with the script a user would write instead, on one
// private X server and fresh pseudo-terminals, and with the floor: the same eight
// XTest events sent straight to the recorder. Prints one table and writes it as JSON.
// It reports figures; it never asserts.
#include "support/ProcessStats.h"
#include "support/Pty.h"
#include "support/StampingRecorder.h"
#include "support/XvfbServer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <pty.h>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = StampingRecorder::Clock;

double micros(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

pid_t spawn(const std::vector<std::string>& argv, const std::string& displayName)
{
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", displayName.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        const int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 1);
        dup2(devnull, 2);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

void stop(pid_t pid)
{
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

struct Percentiles
{
    double p50 = 0, p90 = 0, p99 = 0, max = 0;
    int lost = 0;
    std::vector<double> p99s; // one per run: the tail is machine noise, so show its spread
};

// The median run's figures; max and lost over all runs.
Percentiles combine(std::vector<Percentiles> runs)
{
    Percentiles c;
    auto median = [&](auto field) {
        std::vector<double> v;
        for (const Percentiles& r : runs)
            v.push_back(field(r));
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    c.p50 = median([](const Percentiles& r) { return r.p50; });
    c.p90 = median([](const Percentiles& r) { return r.p90; });
    c.p99 = median([](const Percentiles& r) { return r.p99; });
    for (const Percentiles& r : runs) {
        c.max = std::max(c.max, r.max);
        c.lost += r.lost;
        c.p99s.push_back(r.p99);
    }
    return c;
}

Percentiles percentiles(std::vector<double> v, int lost)
{
    Percentiles p;
    p.lost = lost;
    if (v.empty())
        return p;
    std::sort(v.begin(), v.end());
    auto at = [&](double q) {
        return v[std::min(v.size() - 1, static_cast<size_t>(q * v.size()))];
    };
    p.p50 = at(0.50);
    p.p90 = at(0.90);
    p.p99 = at(0.99);
    p.max = v.back();
    return p;
}

class Bench
{
public:
    Bench(std::string displayName, std::string kestrafin, std::string baseline, std::string bare)
        : display_(std::move(displayName)), kestrafin_(std::move(kestrafin)),
          baseline_(std::move(baseline)), bare_(std::move(bare))
    {
        x_ = XOpenDisplay(display_.c_str());
        XAutoRepeatOff(x_); // a held key must not add events of the server's own
        XSync(x_, False);
        recorder_ = std::make_unique<StampingRecorder>(display_);
        recorder_->focus();
        const KeySym letters[] = {XK_a, XK_b, XK_s, XK_t, XK_u, XK_d, XK_l, XK_r};
        for (KeySym s : letters)
            keycodes_.push_back(XKeysymToKeycode(x_, s));
    }
    ~Bench()
    {
        recorder_.reset();
        XCloseDisplay(x_);
    }

    // Starts a subject on a fresh pty and waits until it reads the line.
    pid_t start(const std::string& who, const Pty& pty)
    {
        pid_t pid = -1;
        if (who == "kestrafin") {
            pid = spawn({kestrafin_, "--port", pty.path().toStdString()}, display_);
            waitForMappedWindow();
            // Click "Conectar" (the window is centred on the 1024x768 screen).
            const int x = (1024 - 362) / 2 + 16 + 37, y = (768 - 176) / 2 + 144 + 12;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            XTestFakeMotionEvent(x_, -1, x, y, CurrentTime);
            XTestFakeButtonEvent(x_, 1, True, CurrentTime);
            XTestFakeButtonEvent(x_, 1, False, CurrentTime);
            XSync(x_, False);
        } else {
            pid = spawn({"/usr/bin/python3", baseline_, pty.path().toStdString()}, display_);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        recorder_->focus();
        return pid;
    }

    // From the byte written at the far end to the first key event at the recorder.
    Percentiles latency(const Pty* pty, int samples)
    {
        std::vector<double> v;
        int lost = 0;
        const auto byteTime = std::chrono::microseconds(1042); // one byte at 9600 8N1
        for (int i = 0; i < samples; ++i) {
            const unsigned char sample = i % 2 ? 0xFF : 0xFE; // A toggles every time
            recorder_->clear();
            const Clock::time_point sent = Clock::now();
            if (pty) {
                pty->send(std::string(1, static_cast<char>(sample)));
            } else {
                injectDirectly(sample);
            }
            const auto seen = recorder_->next(std::chrono::milliseconds(500));
            if (seen)
                v.push_back(micros(*seen - sent));
            else
                ++lost;
            std::this_thread::sleep_until(
                sent + std::max<Clock::duration>(byteTime, Clock::now() - sent +
                                                               std::chrono::microseconds(300)));
        }
        return percentiles(v, lost);
    }

    void injectDirectly(unsigned char sample)
    {
        for (std::size_t i = 0; i < keycodes_.size(); ++i) {
            const bool pressed = (sample & (1u << i)) == 0;
            XTestFakeKeyEvent(x_, keycodes_[i], pressed ? True : False, CurrentTime);
            XFlush(x_);
        }
    }

    std::pair<double, double> idle(pid_t pid, int seconds)
    {
        // Let the last sample's paint and key events settle first.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const ProcessUsage a = processUsage(pid);
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const ProcessUsage b = processUsage(pid);
        return {b.cpuSeconds - a.cpuSeconds,
                static_cast<double>(b.contextSwitches - a.contextSwitches) / seconds};
    }

    struct Flood
    {
        double cpuPercent = 0;
        long keyEvents = 0;
        double toggleBefore = 0, toggleAfter = 0;
    };

    Flood flood(pid_t pid, const Pty& pty, int seconds)
    {
        Flood f;
        f.toggleBefore = latency(&pty, 40).p50;
        const long eventsBefore = recorder_->count();
        const ProcessUsage a = processUsage(pid);
        const Clock::time_point start = Clock::now();
        std::mt19937 random(1);
        unsigned char chunk[115]; // 115200 baud is 11520 bytes a second
        while (Clock::now() - start < std::chrono::seconds(seconds)) {
            for (unsigned char& c : chunk)
                c = static_cast<unsigned char>(random());
            pty.send(std::string(reinterpret_cast<const char*>(chunk), sizeof chunk));
            std::this_thread::sleep_until(start + (Clock::now() - start) / 10000 * 10000 +
                                          std::chrono::milliseconds(10));
        }
        const ProcessUsage b = processUsage(pid);
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        f.cpuPercent = 100.0 * (b.cpuSeconds - a.cpuSeconds) / wall;
        f.keyEvents = recorder_->count() - eventsBefore;
        // Leave A released, then see whether a backlog delays the next toggle.
        pty.send("\xFF");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        f.toggleAfter = latency(&pty, 40).p50;
        return f;
    }

    struct Start
    {
        double mapMs = 0;
        std::map<std::string, double> mb;
    };

    Start startup(const std::vector<std::string>& argv, int runs)
    {
        std::vector<double> times;
        Start s;
        for (int i = 0; i < runs; ++i) {
            Display* watch = XOpenDisplay(display_.c_str());
            XSelectInput(watch, DefaultRootWindow(watch), SubstructureNotifyMask);
            XSync(watch, False);
            const Clock::time_point t0 = Clock::now();
            const pid_t pid = spawn(argv, display_);
            XEvent e;
            do
                XNextEvent(watch, &e);
            while (e.type != MapNotify);
            times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            XCloseDisplay(watch);
            std::this_thread::sleep_for(std::chrono::seconds(1));
            if (i == runs - 1)
                s.mb = processMemoryMb(pid);
            stop(pid);
        }
        std::sort(times.begin(), times.end());
        s.mapMs = times[times.size() / 2];
        return s;
    }

    std::string kestrafinPath() const { return kestrafin_; }
    std::string barePath() const { return bare_; }

private:
    void waitForMappedWindow()
    {
        Display* watch = XOpenDisplay(display_.c_str());
        XSelectInput(watch, DefaultRootWindow(watch), SubstructureNotifyMask);
        XSync(watch, False);
        XEvent e;
        do
            XNextEvent(watch, &e);
        while (e.type != MapNotify);
        XCloseDisplay(watch);
    }

    std::string display_, kestrafin_, baseline_, bare_;
    Display* x_ = nullptr;
    std::unique_ptr<StampingRecorder> recorder_;
    std::vector<KeyCode> keycodes_;
};

std::string arg(int argc, char** argv, const std::string& name, const std::string& fallback)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (argv[i] == name)
            return argv[i + 1];
    }
    return fallback;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf(
                "usage: %s [--kestrafin PATH] [--baseline SCRIPT] [--bare PATH] [--json FILE]\n"
                "          [--samples N] [--runs N] [--seconds N]\n"
                "Runs kestrafin, the baseline script and the XTest floor on a private Xvfb\n"
                "and prints latency, idle, flood, start-up and memory figures.\n",
                argv[0]);
            return 0;
        }
    }
    const std::string kestrafin = arg(argc, argv, "--kestrafin", "kestrafin");
    const std::string baseline = arg(argc, argv, "--baseline", "bench/baseline_pad.py");
    const std::string bare = arg(argc, argv, "--bare", "bare_window");
    const std::string json = arg(argc, argv, "--json", "bench-results.json");
    const int samples = std::stoi(arg(argc, argv, "--samples", "1000"));
    const int seconds = std::stoi(arg(argc, argv, "--seconds", "10"));
    const int runs = std::max(1, std::stoi(arg(argc, argv, "--runs", "3")));

    XvfbServer server;
    std::string why;
    if (!server.start(why)) {
        std::fprintf(stderr, "padbench: %s\n", why.c_str());
        return 1;
    }
    Bench bench(server.display(), kestrafin, baseline, bare);

    struct Row
    {
        Percentiles latency;
        double idleCpu = 0, idleWakeups = 0;
        Bench::Flood flood;
    };
    std::map<std::string, Row> rows;
    std::vector<Percentiles> floorRuns;
    for (int run = 0; run < runs; ++run)
        floorRuns.push_back(bench.latency(nullptr, samples));
    rows["floor"].latency = combine(floorRuns);
    for (const std::string who : {"kestrafin", "baseline"}) {
        Pty pty;
        const pid_t pid = bench.start(who, pty);
        Row& r = rows[who];
        std::vector<Percentiles> latencyRuns;
        for (int run = 0; run < runs; ++run)
            latencyRuns.push_back(bench.latency(&pty, samples));
        r.latency = combine(latencyRuns);
        std::tie(r.idleCpu, r.idleWakeups) = bench.idle(pid, seconds);
        r.flood = bench.flood(pid, pty, seconds);
        stop(pid);
    }
    const Bench::Start kStart = bench.startup({kestrafin}, 5);
    const Bench::Start bareStart = bench.startup({bare}, 5);
    const Bench::Start textStart = bench.startup({bare, "--text"}, 5);

    const Percentiles& f = rows["floor"].latency;
    std::printf("\nlatency, byte written -> first key event at the recorder (us; median of %d "
                "runs of %d samples)\n",
                runs, samples);
    std::printf("%-10s %8s %8s %8s %8s %6s %10s %10s  %s\n", "", "p50", "p90", "p99", "max", "lost",
                "p50-floor", "p99-floor", "p99 of each run");
    for (const std::string who : {"floor", "kestrafin", "baseline"}) {
        const Percentiles& p = rows[who].latency;
        std::string each;
        for (double v : p.p99s)
            each += std::to_string(static_cast<long>(v)) + " ";
        std::printf("%-10s %8.0f %8.0f %8.0f %8.0f %6d %10.0f %10.0f  %s\n", who.c_str(), p.p50,
                    p.p90, p.p99, p.max, p.lost, p.p50 - f.p50, p.p99 - f.p99, each.c_str());
    }
    std::printf("\nidle %d s with the port open, and a %d s flood at 115200 baud's byte rate\n",
                seconds, seconds);
    // Random bytes change each key with even odds, so an applied sample shows as four
    // key events on average: the recorder's count gives the samples applied.
    std::printf("%-10s %10s %10s %10s %10s %10s %12s %12s\n", "", "idle CPU s", "wakeups/s",
                "flood CPU%", "key events", "samples", "CPU us/smp", "toggle b/a");
    for (const std::string who : {"kestrafin", "baseline"}) {
        const Row& r = rows[who];
        const double samplesApplied = r.flood.keyEvents / 4.0;
        const double perSample =
            samplesApplied > 0 ? r.flood.cpuPercent / 100.0 * seconds * 1e6 / samplesApplied : 0;
        std::printf("%-10s %10.3f %10.1f %10.1f %10ld %10.0f %12.0f %6.0f/%-6.0f\n", who.c_str(),
                    r.idleCpu, r.idleWakeups, r.flood.cpuPercent, r.flood.keyEvents, samplesApplied,
                    perSample, r.flood.toggleBefore, r.flood.toggleAfter);
    }
    std::printf("\nstart-up (exec -> window mapped, median of 5) and memory after 1 s (MB)\n");
    std::printf("%-12s %10s %8s %8s %8s\n", "", "map ms", "RSS", "peak", "anon");
    for (const auto& [name, s] : {std::pair{"kestrafin", kStart}, std::pair{"bare Qt", bareStart},
                                  std::pair{"bare + text", textStart}}) {
        std::printf("%-12s %10.1f %8.1f %8.1f %8.1f\n", name, s.mapMs, s.mb.at("VmRSS"),
                    s.mb.at("VmHWM"), s.mb.at("RssAnon"));
    }

    std::ofstream out(json);
    out << "{\n  \"samples\": " << samples << ",\n  \"runs\": " << runs << ",\n  \"latency_us\": {";
    bool first = true;
    for (const std::string who : {"floor", "kestrafin", "baseline"}) {
        const Percentiles& p = rows[who].latency;
        out << (first ? "" : ",") << "\n    \"" << who << "\": {\"p50\": " << p.p50
            << ", \"p90\": " << p.p90 << ", \"p99\": " << p.p99 << ", \"max\": " << p.max
            << ", \"lost\": " << p.lost << ", \"p99_runs\": [";
        for (std::size_t i = 0; i < p.p99s.size(); ++i)
            out << (i ? ", " : "") << p.p99s[i];
        out << "]}";
        first = false;
    }
    out << "\n  },\n  \"idle_and_flood\": {";
    first = true;
    for (const std::string who : {"kestrafin", "baseline"}) {
        const Row& r = rows[who];
        out << (first ? "" : ",") << "\n    \"" << who << "\": {\"idle_cpu_s\": " << r.idleCpu
            << ", \"idle_wakeups_per_s\": " << r.idleWakeups
            << ", \"flood_cpu_percent\": " << r.flood.cpuPercent
            << ", \"flood_key_events\": " << r.flood.keyEvents
            << ", \"flood_samples_applied\": " << r.flood.keyEvents / 4.0
            << ", \"toggle_before_us\": " << r.flood.toggleBefore
            << ", \"toggle_after_us\": " << r.flood.toggleAfter << "}";
        first = false;
    }
    out << "\n  },\n  \"startup\": {";
    first = true;
    for (const auto& [name, s] : {std::pair{"kestrafin", kStart}, std::pair{"bare_qt", bareStart},
                                  std::pair{"bare_qt_text", textStart}}) {
        out << (first ? "" : ",") << "\n    \"" << name << "\": {\"map_ms\": " << s.mapMs
            << ", \"rss_mb\": " << s.mb.at("VmRSS") << ", \"peak_rss_mb\": " << s.mb.at("VmHWM")
            << ", \"anon_mb\": " << s.mb.at("RssAnon") << "}";
        first = false;
    }
    out << "\n  }\n}\n";
    std::printf("\nwritten: %s\n", json.c_str());
    return 0;
}
