// SPDX-License-Identifier: MIT
#include "keys/GuardianProcess.h"

#include "keys/GuardianRelease.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static_assert(std::atomic<std::uint64_t>::is_always_lock_free,
              "the held set is shared with another process: its atomics must not take locks");

namespace {

// Moves the guardian's socket to descriptor 3 and lets go of every other descriptor
// but standard error: the guardian must not keep the program's port, pipes or X
// connection alive, and its own X connection must not land on 0 or 1, where a stray
// write could reach it.
int keepOnlyTheSocket(int socket)
{
    constexpr int kKept = 3;
    if (socket != kKept && ::dup2(socket, kKept) < 0)
        return socket;
    ::close_range(kKept + 1, ~0u, 0);
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        // Standard error stays for the guardian's one complaint, unless it was the socket.
        if (null >= 0 && null != fd && (fd != STDERR_FILENO || socket == STDERR_FILENO))
            ::dup2(null, fd);
    }
    if (null > STDERR_FILENO)
        ::close(null);
    return kKept;
}

// First thing in the guardian, while every signal is still blocked as it was across the
// fork, so that none can arrive before its disposition is the guardian's own. A Ctrl-C,
// Ctrl-\ or hang-up of the terminal reaches the whole process group: the program answers
// it by releasing its keys, and the guardian must outlive it in case it cannot. A stopped
// guardian could not release anything either. Every other signal has its default: a
// handler of the program's has no business here, and SIGALRM must end a guardian stuck
// on an X server that does not answer, whatever the program did with it. The mask the
// program had (one that blocks SIGALRM, say) goes too.
void takeOwnSignals()
{
    struct sigaction action
    {
    };
    sigemptyset(&action.sa_mask);
    action.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP)
            ::sigaction(signal, &action, nullptr); // the C library's own refuse: harmless
    }
    action.sa_handler = SIG_IGN;
    for (const int signal :
         {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU, SIGUSR1, SIGUSR2})
        ::sigaction(signal, &action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

[[noreturn]] void guard(const GuardedKeys& held, int socket, const char* displayName)
{
    takeOwnSignals();
    // The program waits for the armed byte, so it is still the parent here.
    const pid_t program = ::getppid();
    ::prctl(PR_SET_NAME, "kestrafin-keys");
    socket = keepOnlyTheSocket(socket);
    [[maybe_unused]] const int root = ::chdir("/"); // keeps no file system busy
    // Armed: the program may go on. The only byte the guardian ever writes.
    const char armed = 1;
    [[maybe_unused]] const ssize_t sent = ::send(socket, &armed, 1, MSG_NOSIGNAL);

    // The program never writes: read returns 0 once its end is closed or shut down, by
    // its exit, by any signal or by a hand-over. Until then this costs no wake-up.
    char byte = 0;
    ssize_t n;
    do {
        n = ::read(socket, &byte, 1);
    } while (n > 0 || (n < 0 && errno == EINTR));
    releaseWhatWasLeft(held, displayName, program, socket);
    ::_exit(0);
}

} // namespace

std::int64_t monotonicMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

void handOverToGuardian(int socket, pid_t pid, int timeoutMs)
{
    ::shutdown(socket, SHUT_WR);
    pollfd ready{socket, POLLIN, 0};
    int polled;
    do {
        polled = ::poll(&ready, 1, timeoutMs);
    } while (polled < 0 && errno == EINTR);
    char byte = 0;
    // End of file: the guardian's descriptor closed as it exited, so it is reaped at once.
    if (polled > 0 && ::read(socket, &byte, 1) == 0) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

bool spawnGuardian(const GuardedKeys& held, const char* displayName, UniqueFd& socket, pid_t& pid,
                   void (*armedBeforeSignals)(int socket, pid_t pid))
{
    int ends[2];
    // Close-on-exec: a program started from here must not keep the guardian waiting.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    sigset_t all, previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        guard(held, ends[1], displayName);
    }
    ::close(ends[1]);
    bool armed = false;
    if (child > 0) {
        char byte = 0;
        ssize_t n;
        do {
            n = ::read(ends[0], &byte, 1);
        } while (n < 0 && errno == EINTR);
        armed = n == 1;
        if (!armed) {
            while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    if (armed) {
        armedBeforeSignals(ends[0], child);
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (!armed) {
        ::close(ends[0]);
        return false;
    }
    socket.reset(ends[0]);
    pid = child;
    return true;
}
