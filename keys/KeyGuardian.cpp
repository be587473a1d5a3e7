// SPDX-License-Identifier: MIT
#include "keys/KeyGuardian.h"

#include "keys/GuardianProcess.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <new>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace {

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free,
              "a signal handler reads these");

// How long an end of the program waits for the guardian's releases. An X server that
// does not answer must not hold the program's exit for longer than this; the guardian
// goes on trying by itself.
constexpr int kHandOverTimeoutMs = 2000;

// For the signal handlers and exit: written before any handler can run, taken by the
// first hand-over, so that the socket is shut down once and never after its close.
std::atomic<int> g_socket{-1};
std::atomic<pid_t> g_pid{-1};
std::atomic<pid_t> g_owner{-1}; // a child forked later is no end of the program

// Before any signal can run a hand-over.
void publishGuardian(int socket, pid_t pid)
{
    g_socket.store(socket);
    g_pid.store(pid);
}

void handOverOnce()
{
    if (g_owner.load() != ::getpid())
        return;
    const int socket = g_socket.exchange(-1);
    const pid_t pid = g_pid.load();
    if (socket >= 0 && pid > 0)
        handOverToGuardian(socket, pid, kHandOverTimeoutMs);
}

// exit() from anywhere (Xlib ends the program so when its connection breaks) skips
// main's destructors: the guardian releases and is reaped all the same.
extern "C" void handOverAtExit()
{
    handOverOnce();
}

} // namespace

std::unique_ptr<KeyGuardian> KeyGuardian::start(const char* displayName, std::string& error)
{
    const char* const refused = "cannot start the key guardian; a crash may leave keys held down";
    UniqueMapping page = UniqueMapping::sharedAnonymous(sizeof(GuardedKeys));
    if (!page) {
        error = refused;
        return nullptr;
    }
    auto* held = new (page.get()) GuardedKeys{};
    UniqueFd socket;
    pid_t pid = -1;
    if (!spawnGuardian(*held, displayName, socket, pid, publishGuardian)) {
        error = refused;
        return nullptr;
    }
    if (g_owner.exchange(::getpid()) == -1)
        std::atexit(handOverAtExit);
    return std::unique_ptr<KeyGuardian>(
        new KeyGuardian(std::move(page), std::move(socket), pid, displayName));
}

KeyGuardian::KeyGuardian(UniqueMapping page, UniqueFd socket, pid_t pid, const char* displayName)
    : page_(std::move(page)), held_(static_cast<GuardedKeys*>(page_.get())),
      socket_(std::move(socket)), pid_(pid), displayName_(displayName ? displayName : ""),
      hasDisplayName_(displayName != nullptr)
{
}

KeyGuardian::~KeyGuardian()
{
    // Before the socket closes with the members: a close alone would let the guardian
    // release too, but nothing would wait for its releases.
    handOverOnce();
}

bool KeyGuardian::hasEnded() const
{
    if (!socket_)
        return true;
    char byte = 0;
    return ::recv(socket_.get(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

bool KeyGuardian::replace()
{
    // No hand-over may run between the old guardian and the new one: a signal that
    // ends the program meanwhile is held until the new guardian is armed, and then
    // finds it.
    sigset_t all, previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const int old = g_socket.exchange(-1);
    bool replaced = false;
    if (old >= 0 && socket_) {
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        socket_.reset();
        pid_ = -1;
        g_pid.store(-1);
        // The page is the same: what the program holds now is marked in it already. The
        // fork happens on a thread of a running program; the guardian touches nothing of
        // the program's before it makes its own X connection, and the C library keeps its
        // allocator usable across a fork.
        replaced = spawnGuardian(*held_, hasDisplayName_ ? displayName_.c_str() : nullptr, socket_,
                                 pid_, publishGuardian);
    } else if (old >= 0) {
        g_socket.store(old);
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return replaced;
}

void KeyGuardian::markDown(unsigned keycode)
{
    if (keycode < 256)
        held_->words[keycode / 64].fetch_or(std::uint64_t{1} << (keycode % 64),
                                            std::memory_order_relaxed);
}

void KeyGuardian::markUp(unsigned keycode)
{
    if (keycode < 256)
        held_->words[keycode / 64].fetch_and(~(std::uint64_t{1} << (keycode % 64)),
                                             std::memory_order_relaxed);
}

void KeyGuardian::markButton(unsigned button, bool down)
{
    if (button < 1 || button >= 32)
        return;
    if (down)
        held_->buttons.fetch_or(1u << button, std::memory_order_relaxed);
    else
        held_->buttons.fetch_and(~(1u << button), std::memory_order_relaxed);
}

bool KeyGuardian::markSpareBound(unsigned keycode, std::uint32_t keysym)
{
    const std::uint64_t claim = std::uint64_t{keycode} << 32 | keysym;
    for (auto& spare : held_->spares) {
        const std::uint64_t marked = spare.load(std::memory_order_relaxed);
        if (marked == 0 || marked >> 32 == keycode) {
            spare.store(claim, std::memory_order_relaxed);
            return true;
        }
    }
    return false;
}

void KeyGuardian::markSpareEmptied(unsigned keycode)
{
    for (auto& spare : held_->spares) {
        if (spare.load(std::memory_order_relaxed) >> 32 == keycode)
            spare.store(0, std::memory_order_relaxed);
    }
}

void KeyGuardian::markSpareReleased()
{
    held_->spareReleasedMs.store(monotonicMs(), std::memory_order_relaxed);
}

void KeyGuardian::releaseNowFromSignalHandler()
{
    handOverOnce();
}
