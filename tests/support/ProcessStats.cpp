// SPDX-License-Identifier: MIT
#include "ProcessStats.h"

#include <dirent.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

ProcessUsage processUsage(pid_t pid)
{
    ProcessUsage usage;
    const std::string base = "/proc/" + std::to_string(pid);
    std::ifstream stat(base + "/stat");
    std::string line;
    // If stat cannot be read, cpuSeconds stays -1.
    if (!std::getline(stat, line))
        return usage;
    // The command name may hold spaces and parentheses; the fields follow its last ')'.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    usage.cpuSeconds = 0;
    // Index 0 here is the state field, so indices 11 and 12 are utime and stime in clock ticks.
    // For example, 250 + 50 ticks at 100 per second gives 3.0 s.
    for (int i = 0; i < 13 && fields >> field; ++i) {
        if (i == 11 || i == 12) // utime, stime
            usage.cpuSeconds += std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    // Counts are summed over each thread's status. The substring matches both
    // voluntary_ctxt_switches and nonvoluntary_ctxt_switches; if the task directory won't open,
    // the count stays 0.
    const std::string tasks = base + "/task/";
    DIR* dir = opendir(tasks.c_str());
    while (const dirent* task = dir ? readdir(dir) : nullptr) {
        if (task->d_name[0] == '.')
            continue;
        std::ifstream status(tasks + task->d_name + "/status");
        while (std::getline(status, line)) {
            if (line.find("ctxt_switches:") != std::string::npos)
                usage.contextSwitches += std::stol(line.substr(line.find(':') + 1));
        }
    }
    if (dir)
        closedir(dir);
    return usage;
}

long long processCpuNs(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task/";
    DIR* dir = opendir(tasks.c_str());
    if (!dir)
        return -1;
    long long total = 0;
    // The first number in each thread's schedstat is its time on a CPU in ns. A thread whose file
    // can't be read adds nothing.
    while (const dirent* task = readdir(dir)) {
        if (task->d_name[0] == '.')
            continue;
        std::ifstream schedstat(tasks + task->d_name + "/schedstat");
        long long onCpu = 0;
        if (schedstat >> onCpu)
            total += onCpu;
    }
    closedir(dir);
    return total;
}

std::map<std::string, double> processMemoryMb(pid_t pid)
{
    std::map<std::string, double> memory;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        for (const char* key : {"VmRSS", "VmHWM", "RssAnon"}) {
            // The rfind at 0 is a prefix test. Each kB value divided by 1024 gives MB, so "VmRSS:
            // 20480 kB" becomes 20.0; keys that are not found are absent from the map.
            if (line.rfind(std::string(key) + ":", 0) == 0)
                memory[key] = std::stod(line.substr(line.find(':') + 1)) / 1024.0;
        }
    }
    return memory;
}
