// SPDX-License-Identifier: MIT
// Measures kestrafin side by side with the script a user would write instead, on one
// private X server and fresh pseudo-terminals, and with the floor: the same eight
// XTest events sent straight to the recorder, flushed after each event and once after
// the eighth. CPU is the scheduler's count in nanoseconds, the program's own and the
// X server's while it serves that program, under the same offered loads: a flood at
// 115200 baud's byte rate and a pad streaming a byte every 1.04 ms (idle, presses,
// random). A third program, the line floor, is the least a reader of the line can do:
// a blocking read of the tty and the eight XTest events, in C; what kestrafin costs above
// it is its own. Prints tables and writes them as JSON. It reports figures; it never
// asserts.
#include "ConnectedProgram.h"
#include "Statistics.h"
#include "support/ProcessStats.h"
#include "support/Pty.h"
#include "support/StampingRecorder.h"
#include "support/XvfbServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = StampingRecorder::Clock;
// 1042 µs is ten bit times at 9600 baud (a start bit, eight data bits and a stop bit: 10 / 9600 s
// ≈ 1.0417 ms). It is the period of every streaming load and the shortest gap between latency
// samples.
constexpr auto kByteTime = std::chrono::microseconds(1042); // one byte at 9600 8N1

// Keeps the fraction, so a 1500 ns gap comes out as 1.5 µs rather than 1.
double micros(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

// Only the child gets DISPLAY and QT_QPA_PLATFORM, so the benchmark's own environment is left
// alone. The parent gets the pid back without learning whether exec succeeded; a failed exec exits
// with 127, which a later stop() reaps.
pid_t spawn(const std::vector<std::string>& argv, const std::string& displayName)
{
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", displayName.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // Standard output and error go to /dev/null so the subject's messages do not mix into the
        // printed tables; standard input is inherited.
        const int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 1);
        dup2(devnull, 2);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // execvp searches PATH when args[0] has no slash. The pointers in args point into argv's
        // strings, which stay valid in the child until exec replaces it.
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// waitpid blocks until the child exits, which also reaps it. A process that ignores SIGTERM would
// hold the benchmark here.
void stop(pid_t pid)
{
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// Reads the 1, 5 and 15 minute averages as text. If the file cannot be read, the strings stay
// empty and the result is just the two spaces.
std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// CPU used by the subject and by the X server over one offered load.
struct Usage
{
    double seconds = 0;
    long long ownNs = 0, serverNs = 0;
    long keyEvents = 0;
    long bytesSent = 0;
    long wakeups = 0; // the program's context switches, all threads
    // ns / (seconds × 1e7) equals ns / 1e9 / seconds × 100. For example, 5e7 ns over 10 s gives
    // 5e7 / 1e8 = 0.5 %.
    double ownPercent() const { return seconds > 0 ? ownNs / (seconds * 1e7) : 0; }
    double serverPercent() const { return seconds > 0 ? serverNs / (seconds * 1e7) : 0; }
    // Random bytes change each key with even odds, so an applied sample shows as four
    // key events on average: the recorder's count gives the samples applied.
    double samplesApplied() const { return keyEvents / 4.0; }
};

// The line floor's whole program: what a reader of the line must do at the least. Runs in
// a process of its own (padbench started again), as kestrafin and the script do.
int runLineFloor(const char* path)
{
    // The display comes from DISPLAY, which spawn() sets. Setup failure returns 1; end of input or
    // a read error returns 0.
    Display* x = XOpenDisplay(nullptr);
    const int fd = open(path, O_RDWR | O_NOCTTY);
    termios raw{};
    if (!x || fd < 0 || tcgetattr(fd, &raw) != 0)
        return 1;
    // Raw mode with VMIN 1 and VTIME 0 makes read() return as soon as at least one byte is queued,
    // with no line editing or echo.
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &raw);
    // Same order as Bench's keycodes_: bit i drives letters[i], and a cleared bit means pressed.
    // For 0xFE, bit 0 is clear, so a goes down and the other seven go up.
    const KeySym letters[] = {XK_a, XK_b, XK_s, XK_t, XK_u, XK_d, XK_l, XK_r};
    KeyCode keycodes[8];
    for (int i = 0; i < 8; ++i)
        keycodes[i] = XKeysymToKeycode(x, letters[i]);
    unsigned char batch[4096];
    for (;;) {
        // One read takes up to 4096 queued bytes. Only batch[0], the first byte of the batch,
        // becomes key events; the rest of the batch is dropped.
        const ssize_t n = read(fd, batch, sizeof batch);
        if (n <= 0)
            return 0;
        for (int i = 0; i < 8; ++i)
            XTestFakeKeyEvent(x, keycodes[i], (batch[0] & (1u << i)) == 0, CurrentTime);
        // One flush per batch writes the eight queued requests to the server together.
        XFlush(x);
    }
}

// offer() sends bytesPerPeriod bytes each period. Flood is 115 bytes every 10 ms, which is 11500
// bytes/s, the byte rate of 115200 baud at ten bits a byte. The byte function gets the running
// index across the whole load and the shared generator.
struct Load
{
    const char* name;
    std::chrono::microseconds period;
    int bytesPerPeriod;
    // The byte sent as the i-th of the load.
    unsigned char (*byte)(long i, std::mt19937& random);
};

const Load kLoads[] = {
    {"flood", std::chrono::microseconds(10000), 115,
     [](long, std::mt19937& r) { return static_cast<unsigned char>(r()); }},
    {"stream idle", kByteTime, 1,
     [](long, std::mt19937&) { return static_cast<unsigned char>(0xFF); }},
    // A player's pace: the held button moves on every 96 bytes (100 ms).
    {"stream presses", kByteTime, 1,
     [](long i, std::mt19937&) {
         // 96 bytes × 1.042 ms ≈ 100 ms per step. Odd steps release everything (0xFF). Even steps
         // clear one bit: step 0 gives 0xFE, and step 2 gives (2/2) % 8 = 1, so 0xFD. All eight
         // buttons are covered every 16 steps.
         const long step = i / 96;
         return static_cast<unsigned char>(step % 2 ? 0xFF : ~(1u << ((step / 2) % 8)));
     }},
    {"stream random", kByteTime, 1,
     [](long, std::mt19937& r) { return static_cast<unsigned char>(r()); }},
};

class Bench
{
public:
    // This connection is used for XTest injection by the floor and for the autorepeat setting.
    // XSync makes the autorepeat change reach the server before the recorder opens.
    explicit Bench(const XvfbServer& server) : server_(server)
    {
        x_ = XOpenDisplay(server_.display().c_str());
        // Autorepeat is a server-wide setting, so it also applies to keys injected by kestrafin,
        // the script and the line floor.
        XAutoRepeatOff(x_); // a held key must not add events of the server's own
        XSync(x_, False);
        recorder_ = std::make_unique<StampingRecorder>(server_.display());
        recorder_->focus();
        const KeySym letters[] = {XK_a, XK_b, XK_s, XK_t, XK_u, XK_d, XK_l, XK_r};
        for (KeySym s : letters)
            keycodes_.push_back(XKeysymToKeycode(x_, s));
    }
    // The recorder is destroyed first, and only then is this connection closed.
    ~Bench()
    {
        recorder_.reset();
        XCloseDisplay(x_);
    }

    // main calls this after each subject has started, before any sample is sent.
    void focusRecorder() { recorder_->focus(); }

    // From the byte written at the far end to the first key event at the recorder. With
    // no pty, the floor sends the keys itself: flushed after each, or once after all.
    Percentiles latency(const Pty* pty, int samples, bool flushEach = true)
    {
        std::vector<double> v;
        int lost = 0;
        for (int i = 0; i < samples; ++i) {
            // Alternating 0xFE and 0xFF presses and releases A, so every sample changes at least
            // one key.
            const unsigned char sample = i % 2 ? 0xFF : 0xFE; // A toggles every time
            // Clearing first drops events left over from the previous sample, so next() can only
            // return this sample's first event.
            recorder_->clear();
            const Clock::time_point sent = Clock::now();
            if (pty)
                pty->send(std::string(1, static_cast<char>(sample)));
            else
                injectDirectly(sample, flushEach);
            // A sample with no event within 500 ms is counted as lost and kept out of the
            // percentiles.
            const auto seen = recorder_->next(std::chrono::milliseconds(500));
            if (seen)
                v.push_back(micros(*seen - sent));
            else
                ++lost;
            // The next sample starts at the later of one byte time after this one was sent, or 300
            // µs after now. For example, an event seen at 200 µs gives max(1042, ~500), so the
            // next sample goes at 1042 µs; an event seen at 900 µs gives about 1200 µs.
            std::this_thread::sleep_until(
                sent + std::max<Clock::duration>(kByteTime, Clock::now() - sent +
                                                                std::chrono::microseconds(300)));
        }
        return percentiles(v, lost);
    }

    // Each run is a separate latency() call with its own lost count; main passes the vector to
    // combine().
    std::vector<Percentiles> latencyRuns(const Pty* pty, int runs, int samples,
                                         bool flushEach = true)
    {
        std::vector<Percentiles> result;
        for (int run = 0; run < runs; ++run)
            result.push_back(latency(pty, samples, flushEach));
        return result;
    }

    // Wake-ups per second and CPU with the port open and nothing arriving.
    std::pair<double, Usage> idle(pid_t pid, int seconds)
    {
        // Let the last sample's paint and key events settle first.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        // The switch count brackets measure(), so it covers the same sleep. Returns switches per
        // second together with the Usage.
        const long switchesBefore = processUsage(pid).contextSwitches;
        Usage u = measure(pid, [&](Clock::time_point) {
            std::this_thread::sleep_for(std::chrono::seconds(seconds));
        });
        const long switches = processUsage(pid).contextSwitches - switchesBefore;
        return {static_cast<double>(switches) / seconds, u};
    }

    Usage offer(pid_t pid, const Pty& pty, const Load& load, int seconds)
    {
        // The fixed seed gives every subject the same random byte sequence for each load.
        std::mt19937 random(1);
        Usage u = measure(pid, [&](Clock::time_point start) {
            long sent = 0;
            std::string chunk;
            // Deadlines are absolute (start + tick × period), so time spent in send() does not add
            // drift. For example, 10 s of flood is about 1000 ticks × 115 = 115000 bytes, and 10 s
            // of streaming is about 9597 bytes.
            for (long tick = 1; Clock::now() - start < std::chrono::seconds(seconds); ++tick) {
                chunk.clear();
                for (int i = 0; i < load.bytesPerPeriod; ++i)
                    chunk.push_back(static_cast<char>(load.byte(sent++, random)));
                pty.send(chunk);
                std::this_thread::sleep_until(start + tick * load.period);
            }
            // bytesSent_ carries the count out of the callback and into the Usage after measure()
            // returns.
            bytesSent_ = sent;
        });
        u.bytesSent = bytesSent_;
        // Leave every button released before the next load.
        pty.send("\xFF");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return u;
    }

    // mapMs is the median time from spawn to a MapNotify. mb holds processMemoryMb()'s figures,
    // keyed by /proc status field names, and is taken on the last run only.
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
            Display* watch = XOpenDisplay(server_.display().c_str());
            // The root's SubstructureNotify is selected and synced before spawning, so a map that
            // happens immediately cannot be missed.
            XSelectInput(watch, DefaultRootWindow(watch), SubstructureNotifyMask);
            XSync(watch, False);
            const Clock::time_point t0 = Clock::now();
            const pid_t pid = spawn(argv, server_.display());
            XEvent e;
            // The first MapNotify among the root's children ends the wait, whichever client mapped
            // it.
            do
                XNextEvent(watch, &e);
            while (e.type != MapNotify);
            times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            XCloseDisplay(watch);
            // Memory is read one second after the map, and only on the final run, just before the
            // process is stopped.
            std::this_thread::sleep_for(std::chrono::seconds(1));
            if (i == runs - 1)
                s.mb = processMemoryMb(pid);
            stop(pid);
        }
        s.mapMs = median(times);
        return s;
    }

private:
    // Snapshots of the recorder's event count, the subject's context switches, and the CPU
    // nanoseconds of both the subject and the X server are taken before and after run(). Every
    // difference therefore covers the same stretch.
    template <typename Run> Usage measure(pid_t pid, Run run)
    {
        Usage u;
        const long eventsBefore = recorder_->count();
        const long switches0 = processUsage(pid).contextSwitches;
        const long long own0 = processCpuNs(pid), server0 = processCpuNs(server_.pid());
        const Clock::time_point start = Clock::now();
        run(start);
        const long long own1 = processCpuNs(pid), server1 = processCpuNs(server_.pid());
        u.wakeups = processUsage(pid).contextSwitches - switches0;
        u.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        u.ownNs = own1 - own0;
        u.serverNs = server1 - server0;
        u.keyEvents = recorder_->count() - eventsBefore;
        return u;
    }

    // With flushEach, each of the eight requests goes to the server on its own write. Without it,
    // all eight leave in one flush. The bit meaning is the same as runLineFloor's.
    void injectDirectly(unsigned char sample, bool flushEach)
    {
        for (std::size_t i = 0; i < keycodes_.size(); ++i) {
            const bool pressed = (sample & (1u << i)) == 0;
            XTestFakeKeyEvent(x_, keycodes_[i], pressed ? True : False, CurrentTime);
            if (flushEach)
                XFlush(x_);
        }
        if (!flushEach)
            XFlush(x_);
    }

    // The reference requires the server to outlive the Bench; main declares the server first, so
    // it is destroyed last.
    const XvfbServer& server_;
    Display* x_ = nullptr;
    std::unique_ptr<StampingRecorder> recorder_;
    std::vector<KeyCode> keycodes_;
    long bytesSent_ = 0;
};

// Names are checked in pairs, and the first match wins. A name given as the last argument, with
// nothing after it, falls back to the default.
std::string arg(int argc, char** argv, const std::string& name, const std::string& fallback)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (argv[i] == name)
            return argv[i + 1];
    }
    return fallback;
}

struct Row
{
    Percentiles latency;
    double idleWakeups = 0;
    // Because this is a std::map, rows print alphabetically: flood, idle, stream idle, stream
    // presses, stream random.
    std::map<std::string, Usage> loads; // "idle" and every offered load
};

// A stream's every byte is a sample; a flood's are counted at the recorder.
double samplesApplied(const Usage& u, const std::string& load)
{
    // Idle and presses count every byte sent as a sample, and "idle" sent none, so it yields 0.
    // For example, stream random with 19000 key events yields 4750 samples.
    return load == "flood" || load == "stream random" ? u.samplesApplied()
                                                      : static_cast<double>(u.bytesSent);
}

QJsonObject toJson(const Percentiles& p)
{
    QJsonArray runs;
    // p99_runs keeps each run's own p99 next to the combined figures.
    for (double v : p.p99s)
        runs.append(v);
    return {{"p50", p.p50}, {"p90", p.p90},   {"p99", p.p99},
            {"max", p.max}, {"lost", p.lost}, {"p99_runs", runs}};
}

QJsonObject toJson(const Usage& u)
{
    return {{"seconds", u.seconds},
            {"own_cpu_ns", static_cast<double>(u.ownNs)},
            {"x_server_cpu_ns", static_cast<double>(u.serverNs)},
            {"own_cpu_percent", u.ownPercent()},
            {"x_server_cpu_percent", u.serverPercent()},
            {"bytes_sent", static_cast<double>(u.bytesSent)},
            {"key_events", static_cast<double>(u.keyEvents)},
            {"wakeups", static_cast<double>(u.wakeups)},
            {"samples_applied", u.samplesApplied()}};
}

} // namespace

int main(int argc, char** argv)
{
    // Help is found anywhere on the line and answered before anything starts.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf(
                "usage: %s [--kestrafin PATH] [--baseline SCRIPT] [--bare PATH] [--json FILE]\n"
                "          [--samples N] [--runs N] [--seconds N]\n"
                "Runs kestrafin, the baseline script and the XTest floor on a private Xvfb\n"
                "and prints latency, idle, flood, streaming, start-up and memory figures.\n",
                argv[0]);
            return 0;
        }
    }
    // padbench re-executes itself through /proc/self/exe with exactly these two arguments to
    // become the line floor. This check comes before QCoreApplication, so that child never creates
    // one.
    if (argc == 3 && std::strcmp(argv[1], "--line-floor") == 0)
        return runLineFloor(argv[2]);
    QCoreApplication application(argc, argv);
    const std::string kestrafin = arg(argc, argv, "--kestrafin", "kestrafin");
    const std::string baseline = arg(argc, argv, "--baseline", "bench/baseline_pad.py");
    const std::string bare = arg(argc, argv, "--bare", "bare_window");
    const std::string json = arg(argc, argv, "--json", "bench-results.json");
    // std::stoi throws on text that is not a number. samples and seconds are not bounded, while
    // runs is held to at least 1.
    const int samples = std::stoi(arg(argc, argv, "--samples", "1000"));
    const int seconds = std::stoi(arg(argc, argv, "--seconds", "10"));
    const int runs = std::max(1, std::stoi(arg(argc, argv, "--runs", "3")));
    // The load averages taken before and after go into both the printout and the JSON, to show how
    // busy the machine was.
    const std::string loadBefore = loadAverage();

    XvfbServer server;
    std::string why;
    if (!server.start(why)) {
        std::fprintf(stderr, "padbench: %s\n", why.c_str());
        return 1;
    }
    Bench bench(server);

    std::map<std::string, Row> rows;
    // Without a pty, the floors inject through Bench's own connection, flushed per event or once.
    rows["floor"].latency = combine(bench.latencyRuns(nullptr, runs, samples, true));
    rows["floor, 1 flush"].latency = combine(bench.latencyRuns(nullptr, runs, samples, false));
    // Each subject gets a fresh pseudo-terminal, and the same latency, idle and load sequence runs
    // on each one.
    for (const std::string who : {"kestrafin", "baseline", "line floor"}) {
        Pty pty;
        ConnectedProgram program;
        pid_t pid = -1;
        if (who == "kestrafin") {
            if (!program.start(QString::fromStdString(kestrafin), pty.path(), why,
                               server.display())) {
                std::fprintf(stderr, "padbench: %s\n", why.c_str());
                return 1;
            }
            pid = program.pid;
        } else {
            pid = who == "baseline"
                      ? spawn({"/usr/bin/python3", baseline, pty.path().toStdString()},
                              server.display())
                      : spawn({"/proc/self/exe", "--line-floor", pty.path().toStdString()},
                              server.display());
            // The script and the line floor get one second to open the terminal and the display
            // before the first sample.
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        }
        bench.focusRecorder();
        Row& r = rows[who];
        r.latency = combine(bench.latencyRuns(&pty, runs, samples));
        // idle() returns a pair, and std::tie splits it into the wake-up rate and the "idle"
        // Usage.
        std::tie(r.idleWakeups, r.loads["idle"]) = bench.idle(pid, seconds);
        for (const Load& load : kLoads)
            r.loads[load.name] = bench.offer(pid, pty, load, seconds);
        if (who != "kestrafin")
            stop(pid);
    }
    const Bench::Start kStart = bench.startup({kestrafin}, 5);
    const Bench::Start bareStart = bench.startup({bare}, 5);
    const Bench::Start textStart = bench.startup({bare, "--text"}, 5);
    const std::string loadAfter = loadAverage();

    std::printf("load average before %s, after %s\n", loadBefore.c_str(), loadAfter.c_str());
    // The floor's latency is the reference for the p50-floor and p99-floor columns and for
    // aboveFloor.
    const Percentiles& f = rows["floor"].latency;
    std::printf("\nlatency, byte written -> first key event at the recorder (us; median of %d "
                "runs of %d samples)\n",
                runs, samples);
    std::printf("%-15s %8s %8s %8s %8s %6s %10s %10s  %s\n", "", "p50", "p90", "p99", "max", "lost",
                "p50-floor", "p99-floor", "p99 of each run");
    const char* latencyRows[] = {"floor", "floor, 1 flush", "line floor", "kestrafin", "baseline"};
    for (const char* who : latencyRows) {
        const Percentiles& p = rows[who].latency;
        std::string each;
        for (double v : p.p99s)
            each += std::to_string(static_cast<long>(v)) + " ";
        std::printf("%-15s %8.0f %8.0f %8.0f %8.0f %6d %10.0f %10.0f  %s\n", who, p.p50, p.p90,
                    p.p99, p.max, p.lost, p.p50 - f.p50, p.p99 - f.p99, each.c_str());
    }

    std::printf("\nCPU under each offered load, %d s each (schedstat; own and the X server's)\n",
                seconds);
    std::printf("%-10s %-15s %8s %8s %9s %9s %11s %11s %8s\n", "", "load", "own %", "X %", "bytes",
                "samples", "own us/smp", "X us/smp", "wake/s");
    for (const std::string who : {"kestrafin", "baseline", "line floor"}) {
        const Row& r = rows[who];
        for (const auto& [name, u] : r.loads) {
            const double applied = samplesApplied(u, name);
            // Converts nanoseconds to microseconds per applied sample. For example, 5e7 ns over
            // 9597 samples is about 5.2 µs.
            const double ownPer = applied > 0 ? u.ownNs / 1e3 / applied : 0;
            const double serverPer = applied > 0 ? u.serverNs / 1e3 / applied : 0;
            std::printf("%-10s %-15s %8.2f %8.2f %9ld %9.0f %11.1f %11.1f %8.0f\n", who.c_str(),
                        name.c_str(), u.ownPercent(), u.serverPercent(), u.bytesSent, applied,
                        ownPer, serverPer, u.seconds > 0 ? u.wakeups / u.seconds : 0);
        }
        std::printf("%-10s %-15s %.1f wake-ups/s\n", who.c_str(), "idle", r.idleWakeups);
    }
    std::printf("\nstart-up (exec -> window mapped, median of 5) and memory after 1 s (MB)\n");
    std::printf("%-12s %10s %8s %8s %8s\n", "", "map ms", "RSS", "peak", "anon");
    for (const auto& [name, s] : {std::pair{"kestrafin", kStart}, std::pair{"bare Qt", bareStart},
                                  std::pair{"bare + text", textStart}}) {
        std::printf("%-12s %10.1f %8.1f %8.1f %8.1f\n", name, s.mapMs, s.mb.at("VmRSS"),
                    s.mb.at("VmHWM"), s.mb.at("RssAnon"));
    }

    // The same figures as ratios to the script a user would write instead. The line floor
    // pays the pseudo-terminal's hop and a wake-up and nothing else, so its ratio is the
    // least any reader of the line can reach on this machine.
    const Percentiles& script = rows["baseline"].latency;
    // Compares the subject's median excess over the floor with the script's. For example, a
    // subject at 300, a floor at 100 and a script at 1100 give 200 / 1000 = 0.2.
    auto aboveFloor = [&](const Percentiles& p) { return (p.p50 - f.p50) / (script.p50 - f.p50); };
    auto perSample = [](const Usage& u, const std::string& load, bool ofXServer) {
        const double applied = samplesApplied(u, load);
        return applied > 0 ? static_cast<double>(ofXServer ? u.serverNs : u.ownNs) / applied : 0.0;
    };
    std::printf("\nratios to the baseline script\n");
    std::printf("%-10s %16s %14s", "", "p50 above floor", "p99 diff (us)");
    for (const Load& load : kLoads)
        std::printf(" %21s", (std::string("own/X ") + load.name).c_str());
    std::printf("\n");
    for (const std::string who : {"kestrafin", "line floor"}) {
        const Row& r = rows[who];
        std::printf("%-10s %16.2f %14.0f", who.c_str(), aboveFloor(r.latency),
                    r.latency.p99 - script.p99);
        for (const Load& load : kLoads) {
            const Usage& mine = r.loads.at(load.name);
            const Usage& theirs = rows["baseline"].loads.at(load.name);
            // The denominator is held to at least 1 ns per sample, so a baseline figure of zero
            // yields the subject's own ns per sample rather than a division by zero.
            const double own = perSample(mine, load.name, false) /
                               std::max(1.0, perSample(theirs, load.name, false));
            const double x = perSample(mine, load.name, true) /
                             std::max(1.0, perSample(theirs, load.name, true));
            char pair[32];
            std::snprintf(pair, sizeof pair, "%.2f / %.2f", own, x);
            std::printf(" %21s", pair);
        }
        std::printf("\n");
    }
    // at() throws if a name is missing from mb.
    std::printf("kestrafin start-up %+.1f ms and RSS x%.2f against the bare window with text\n",
                kStart.mapMs - textStart.mapMs, kStart.mb.at("VmRSS") / textStart.mb.at("VmRSS"));

    QJsonObject latency, cpu, startup;
    // The JSON repeats the printed figures. Latency rows use the same names as the table, and cpu
    // is keyed by subject and then by load.
    for (const char* who : latencyRows)
        latency[who] = toJson(rows[who].latency);
    for (const std::string who : {"kestrafin", "baseline", "line floor"}) {
        QJsonObject loads;
        for (const auto& [name, u] : rows[who].loads)
            loads[QString::fromStdString(name)] = toJson(u);
        loads["idle_wakeups_per_s"] = rows[who].idleWakeups;
        cpu[QString::fromStdString(who)] = loads;
    }
    for (const auto& [name, s] : {std::pair{"kestrafin", kStart}, std::pair{"bare_qt", bareStart},
                                  std::pair{"bare_qt_text", textStart}}) {
        startup[name] = QJsonObject{{"map_ms", s.mapMs},
                                    {"rss_mb", s.mb.at("VmRSS")},
                                    {"peak_rss_mb", s.mb.at("VmHWM")},
                                    {"anon_mb", s.mb.at("RssAnon")}};
    }
    const QJsonObject results{{"samples", samples},
                              {"runs", runs},
                              {"seconds", seconds},
                              {"load_average_before", QString::fromStdString(loadBefore)},
                              {"load_average_after", QString::fromStdString(loadAfter)},
                              {"latency_us", latency},
                              {"cpu", cpu},
                              {"startup", startup}};
    // Truncate replaces an older results file, and a failed open or write exits with 1.
    QFile out(QString::fromStdString(json));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(QJsonDocument(results).toJson()) < 0) {
        std::fprintf(stderr, "padbench: cannot write %s\n", json.c_str());
        return 1;
    }
    std::printf("\nwritten: %s\n", json.c_str());
    return 0;
}
