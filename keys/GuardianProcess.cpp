// SPDX-License-Identifier: MIT
#include "keys/GuardianProcess.h"

#include "keys/SharedKeyRecord.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

static_assert(std::atomic<std::uint64_t>::is_always_lock_free,
              "the held set is shared with another process: its atomics must not take locks");

namespace {

// How long a guardian refused by its display looks for the server's sockets to close.
constexpr int kGoneLooks = 5;
constexpr useconds_t kGoneLookIntervalUs = 100000;

void say(const char* text)
{
    std::size_t length = 0;
    while (text[length] != '\0')
        ++length;
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text, length);
}

void sendReleases(xcb_connection_t* connection, const std::uint64_t (&words)[4])
{
    for (unsigned code = 0; code < 256; ++code) {
        if (words[code / 64] & (std::uint64_t{1} << (code % 64)))
            xcb_test_fake_input(connection, XCB_KEY_RELEASE, static_cast<std::uint8_t>(code),
                                XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
}

// True when nothing listens any more on a local display's sockets, the abstract one
// and the file: the server is gone. A remote display, or a name this cannot read, is
// never taken for gone.
bool displayGone(const char* displayName)
{
    char* host = nullptr;
    int number = 0;
    if (!xcb_parse_display(displayName, &host, &number, nullptr))
        return false;
    const bool local = host[0] == '\0' || std::strcmp(host, "unix") == 0;
    std::free(host);
    if (!local || number < 0)
        return false;
    char path[32] = "/tmp/.X11-unix/X";
    std::size_t length = std::strlen(path);
    char digits[12];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number > 0);
    while (count > 0)
        path[length++] = digits[--count];
    for (const bool abstract : {true, false}) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::size_t offset = abstract ? 1 : 0; // a leading NUL names an abstract one
        std::memcpy(address.sun_path + offset, path, length);
        const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + length);
        const UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!probe ||
            ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), size) == 0)
            return false;
    }
    return true;
}

// A key that another living copy of the program on this display holds stays down for it.
void leaveOthersKeys(std::uint64_t (&words)[4], const char* displayName, pid_t program)
{
    const std::unique_ptr<SharedKeyRecord> record = SharedKeyRecord::observe(displayName);
    if (!record)
        return;
    for (unsigned code = 0; code < 256; ++code) {
        const std::uint64_t bit = std::uint64_t{1} << (code % 64);
        if ((words[code / 64] & bit) && record->heldByOther(code, program))
            words[code / 64] &= ~bit;
    }
}

void releaseMarked(const GuardedKeys& held, const char* displayName, pid_t program)
{
    std::uint64_t words[4];
    bool any = false;
    for (std::size_t i = 0; i < 4; ++i) {
        words[i] = held.words[i].load(std::memory_order_relaxed);
        any = any || words[i] != 0;
    }
    if (!any)
        return;
    leaveOthersKeys(words, displayName, program);
    if ((words[0] | words[1] | words[2] | words[3]) == 0)
        return;
    // An X server that never answers must not keep a guardian for ever.
    ::alarm(10);
    // The program's display: the guardian inherited its environment.
    xcb_connection_t* connection = xcb_connect(displayName, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        // A server that is gone holds no keys: nothing to say then, which is what an
        // X server's death looks like, as Xlib ends the program with it. One that is
        // going down may have dropped us with a socket still open for a moment; one
        // that is alive but refuses us (authorisation) may hold our keys, so it is named.
        for (int look = 0; look < kGoneLooks; ++look) {
            if (displayGone(displayName))
                return;
            ::usleep(kGoneLookIntervalUs);
        }
        say("kestrafin: cannot reach the X display to release the keys left down\n");
        return;
    }
    sendReleases(connection, words);
    // The dead program's last key-down may still sit unread in its own connection and
    // reach the server after our key-up: whatever marked key the server still holds
    // once ours are handled goes up once more.
    xcb_query_keymap_reply_t* keymap =
        xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr);
    if (keymap) {
        std::uint64_t stillDown[4] = {};
        bool repeat = false;
        for (unsigned code = 0; code < 256; ++code) {
            const bool down = keymap->keys[code / 8] & (1u << (code % 8));
            if (down && (words[code / 64] & (std::uint64_t{1} << (code % 64)))) {
                stillDown[code / 64] |= std::uint64_t{1} << (code % 64);
                repeat = true;
            }
        }
        std::free(keymap);
        if (repeat)
            sendReleases(connection, stillDown);
    }
    // A round trip: once answered, the server has handled every key-up before it.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
}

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
    releaseMarked(held, displayName, program);
    ::_exit(0);
}

} // namespace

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
