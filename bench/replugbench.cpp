// SPDX-License-Identifier: MIT
// What kestrafin costs while it waits for a pad that was unplugged: CPU time and
// wake-ups (context switches of all its threads) with the port open and idle, then
// with the device gone and the program waiting for its path to come back, and how
// long it takes to be reading again once the path is back. A pseudo-terminal behind
// a link in a temporary folder stands in for the pad under /dev/serial/by-id, on a
// private Xvfb. It reports figures; it never asserts.
#include "support/XvfbServer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Pty
{
    int master = -1;
    std::string path;
    Pty()
    {
        int slave = -1;
        char name[128] = {};
        openpty(&master, &slave, name, nullptr, nullptr);
        fcntl(master, F_SETFD, FD_CLOEXEC);
        close(slave);
        path = name;
    }
    ~Pty() { unplug(); }
    void unplug()
    {
        if (master >= 0)
            close(master);
        master = -1;
    }
    void send(unsigned char byte) const { [[maybe_unused]] ssize_t n = write(master, &byte, 1); }
};

struct Usage
{
    double cpu = 0;
    long switches = 0;
};

// CPU time of the process and the context switches of every one of its threads.
Usage usage(pid_t pid)
{
    Usage u;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string f;
    for (int i = 0; i < 13 && fields >> f; ++i) {
        if (i == 11 || i == 12)
            u.cpu += std::stod(f) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task/";
    if (DIR* dir = opendir(tasks.c_str())) {
        while (const dirent* task = readdir(dir)) {
            if (task->d_name[0] == '.')
                continue;
            std::ifstream status(tasks + task->d_name + "/status");
            while (std::getline(status, line)) {
                if (line.find("ctxt_switches:") != std::string::npos)
                    u.switches += std::stol(line.substr(line.find(':') + 1));
            }
        }
        closedir(dir);
    }
    return u;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Waits for text to appear in the program's standard error; the time it took, or a
// negative value after the timeout.
double waitForLine(const std::string& log, const std::string& text, Clock::time_point since,
                   std::chrono::seconds timeout = std::chrono::seconds(10))
{
    while (Clock::now() - since < timeout) {
        if (readFile(log).find(text) != std::string::npos)
            return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
}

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
    const std::string kestrafin = arg(argc, argv, "--kestrafin", "kestrafin");
    const int seconds = std::stoi(arg(argc, argv, "--seconds", "10"));

    XvfbServer server;
    std::string why;
    if (!server.start(why)) {
        std::fprintf(stderr, "replugbench: %s\n", why.c_str());
        return 1;
    }
    char folderTemplate[] = "/tmp/replugbench-XXXXXX";
    const std::string folder = mkdtemp(folderTemplate);
    const std::string link = folder + "/usb-Bench_Pad_0001-if00";
    const std::string log = folder + "/stderr";

    auto pty = std::make_unique<Pty>();
    if (symlink(pty->path.c_str(), link.c_str()) != 0)
        return 1;
    Display* x = XOpenDisplay(server.display().c_str());
    XAutoRepeatOff(x); // a held key must not add events of the server's own
    XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
    XSync(x, False);

    const pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", server.display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        const int devnull = open("/dev/null", O_RDWR);
        const int errors = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(devnull, 1);
        dup2(errors, 2);
        execlp(kestrafin.c_str(), kestrafin.c_str(), "--port", link.c_str(), nullptr);
        _exit(127);
    }
    XEvent e;
    do
        XNextEvent(x, &e);
    while (e.type != MapNotify);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // "Conectar" on the window centred on the 1024x768 screen.
    const int cx = (1024 - 362) / 2 + 16 + 37, cy = (768 - 176) / 2 + 144 + 12;
    XTestFakeMotionEvent(x, -1, cx, cy, CurrentTime);
    XTestFakeButtonEvent(x, 1, True, CurrentTime);
    XTestFakeButtonEvent(x, 1, False, CurrentTime);
    XSync(x, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    // A press and its release, apart: one batch would apply only the press.
    pty->send(0xFE);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pty->send(0xFF);

    auto measure = [&] {
        std::this_thread::sleep_for(std::chrono::seconds(1)); // let the last event settle
        const Usage a = usage(pid);
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const Usage b = usage(pid);
        return std::pair{b.cpu - a.cpu, static_cast<double>(b.switches - a.switches) / seconds};
    };
    const auto [openCpu, openWakeups] = measure();

    unlink(link.c_str());
    pty->unplug();
    const double lostMs = waitForLine(log, "waiting for it to come back", Clock::now());
    const auto [waitCpu, waitWakeups] = measure();

    Pty again;
    const Clock::time_point plugged = Clock::now();
    [[maybe_unused]] const int linked = symlink(again.path.c_str(), link.c_str());
    const double backMs = waitForLine(log, "back; pad input resumes", plugged);

    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    XCloseDisplay(x);

    std::printf("\nkestrafin over %d s: the port open and idle, then waiting for the unplugged "
                "device\n",
                seconds);
    std::printf("%-24s %10s %10s\n", "", "CPU s", "wakeups/s");
    std::printf("%-24s %10.3f %10.2f\n", "open, idle", openCpu, openWakeups);
    std::printf("%-24s %10.3f %10.2f\n", "waiting for the device", waitCpu, waitWakeups);
    std::printf("unplug -> waiting line: %.1f ms; link back -> reading again: %.1f ms%s\n", lostMs,
                backMs, lostMs < 0 || backMs < 0 ? " (a line did not come: see below)" : "");
    if (lostMs < 0 || backMs < 0)
        std::printf("%s", readFile(log).c_str());
    unlink(log.c_str());
    unlink(link.c_str());
    rmdir(folder.c_str());
    return 0;
}
