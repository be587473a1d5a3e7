// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <string>
#include <sys/types.h>

// What the kernel says a process has used, read from /proc: for tests that check
// nothing spins, and for the benchmarks' figures.
struct ProcessUsage
{
    double cpuSeconds = -1;   // user and system, all threads; -1 when the process is gone
    long contextSwitches = 0; // voluntary and involuntary, all threads: the wake-ups
};
ProcessUsage processUsage(pid_t pid);

// Time on a CPU in nanoseconds, all threads, as the scheduler counts it
// (/proc/PID/task/*/schedstat): exact where the clock-tick figures above move in 4 ms
// steps. -1 when the process is gone.
long long processCpuNs(pid_t pid);

// VmRSS, VmHWM and RssAnon in MB.
std::map<std::string, double> processMemoryMb(pid_t pid);
