// SPDX-License-Identifier: MIT
#include "app/ShutdownSignals.h"

#include "keys/KeyGuardian.h"
#include "serial/LineRestore.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
// The three that end the program, and SIGTSTP. The other signals that stop it (SIGTTIN,
// SIGTTOU) come from its own terminal I/O, which a handler would only restart into
// them again.
constexpr int kCaughtSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGTSTP};

// Ignored by default: SIGCHLD, SIGCONT, SIGURG, SIGWINCH. Stopping: SIGSTOP, SIGTSTP,
// SIGTTIN, SIGTTOU. Not to be caught: SIGKILL, SIGSTOP. The real-time signals end the
// process too and are added at run time.
constexpr int kFatalSignals[] = {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                                 SIGXCPU, SIGXFSZ, SIGIO,   SIGSYS,  SIGTRAP,   SIGSTKFLT,
                                 SIGPWR,  SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,    SIGABRT};
struct sigaction g_previous[NSIG];

// A signal that whoever started the program ignores (nohup, a script's background
// job) stays ignored.
void catchUnlessIgnored(int signal, const struct sigaction& action, struct sigaction* previous)
{
    struct sigaction old
    {
    };
    ::sigaction(signal, &action, &old);
    if (old.sa_handler == SIG_IGN)
        ::sigaction(signal, &old, nullptr);
    if (previous)
        *previous = old;
}

extern "C" void onFatalSignal(int signal, siginfo_t* info, void*)
{
    // The line first: it costs two system calls, while the keys wait for the guardian.
    restoreEveryPortLine();
    KeyGuardian::releaseNowFromSignalHandler();
    ::sigaction(signal, &g_previous[signal], nullptr);
    // A fault comes back by itself when the instruction runs again, now with its
    // earlier handler or the default, and its real details (a sanitizer reports them).
    const bool fault =
        info && info->si_code > 0 &&
        (signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL);
    if (!fault)
        ::raise(signal); // blocked in here; delivered as the handler returns
}

extern "C" void onShutdownSignal(int signal)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // send, not write: once the reading end is gone this must not raise SIGPIPE.
    [[maybe_unused]] const ssize_t n = ::send(g_pipe[1], &byte, 1, MSG_NOSIGNAL);
    errno = saved;
}

} // namespace

ShutdownSignals::ShutdownSignals(QObject* parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_pipe) != 0)
        return;
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ShutdownSignals::readSignal);
    struct sigaction action
    {
    };
    action.sa_handler = onShutdownSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kCaughtSignals)
        catchUnlessIgnored(signal, action, nullptr);
}

ShutdownSignals::~ShutdownSignals()
{
    // From here on these end the program at once; the key guardian releases what it
    // still holds.
    for (const int signal : kCaughtSignals) {
        struct sigaction current
        {
        };
        ::sigaction(signal, nullptr, &current);
        if (current.sa_handler == onShutdownSignal)
            ::signal(signal, SIG_DFL);
    }
    delete notifier_;
    // The write end stays open: a handler already running on another thread may still
    // write to it, and a closed number could by then name the port or the X socket. The
    // writes are non-blocking, so a full socket costs nothing; the process ends soon.
    if (g_pipe[0] >= 0)
        ::close(g_pipe[0]);
    g_pipe[0] = -1;
}

void ShutdownSignals::readSignal()
{
    unsigned char byte = 0;
    while (::read(g_pipe[0], &byte, 1) == 1) {
        if (byte == SIGTSTP)
            emit stopRequested();
        else
            emit shutdownRequested(byte);
    }
}

void ShutdownSignals::stopAsTheDefaultWould()
{
    struct sigaction byDefault
    {
    };
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    struct sigaction ours
    {
    };
    ::sigaction(SIGTSTP, &byDefault, &ours);
    // The whole process stops in here; SIGCONT lets raise return.
    ::raise(SIGTSTP);
    ::sigaction(SIGTSTP, &ours, nullptr);
}

void handleFatalSignals()
{
    ::signal(SIGPIPE, SIG_IGN);
    struct sigaction action
    {
    };
    action.sa_sigaction = onFatalSignal;
    // Nothing else runs its handler meanwhile, so the hand-over is not cut short.
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO;
    for (const int signal : kFatalSignals)
        catchUnlessIgnored(signal, action, &g_previous[signal]);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        catchUnlessIgnored(signal, action, &g_previous[signal]);
}
