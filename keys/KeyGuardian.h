// SPDX-License-Identifier: MIT
#pragma once

#include "base/UniqueFd.h"
#include "base/UniqueMapping.h"

#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

struct GuardedKeys; // the page shared with the guardian

// A key sent down through XTest stays down in the X server after the sender dies, and
// the server repeats it into the focused window for ever. Most ends of the program
// release their keys themselves; SIGKILL, a crash or a lost X connection cannot. For
// those, a small process forked before anything else watches over the keys: the
// program marks each X keycode it holds in a page shared with it (a memory write, no
// system call), and the guardian sleeps in read() on a socket until the program's end
// closes it, however it ends. Then it opens its own X connection, sends a key-up for
// exactly the keycodes still marked (and a release for the pointer buttons), empties
// the spare keycodes still lent to keysyms once their keys have been up a while, and
// exits. After a clean end nothing but a lent keycode is marked, and with none it
// exits without connecting. A server that is gone holds no keys either: the
// guardian complains only of one that still runs but will not take it.
class KeyGuardian
{
public:
    // Forks the guardian and returns once it is armed: from then on no signal to either
    // process leaves a marked key down. Call first thing in main, before any thread
    // exists: the fork copies only the calling thread. Returns nullptr and fills error,
    // as the sinks' open() do, when the system refuses (no process or memory left); the
    // program then runs unguarded. displayName is the X display the keys go to
    // (nullptr: $DISPLAY).
    static std::unique_ptr<KeyGuardian> start(const char* displayName, std::string& error);

    // The guardian releases whatever is still marked and exits; this waits for it. So
    // does exit() called from anywhere.
    ~KeyGuardian();
    KeyGuardian(const KeyGuardian&) = delete;
    KeyGuardian& operator=(const KeyGuardian&) = delete;

    // Marked before the key-down goes out and cleared after the key-up went out, so
    // that a death in between errs on the side of a superfluous release.
    void markDown(unsigned keycode);
    void markUp(unsigned keycode);
    // An X pointer button (1 to 31), marked and cleared as keys are.
    void markButton(unsigned button, bool down);
    // A spare keycode bound to a keysym the layout lacks, marked before the binding goes
    // out and cleared once it is emptied again (or left to another copy that sends its
    // key through it): a guardian empties what is still marked, unless another living
    // copy binds it. False when the page has room for no more.
    bool markSpareBound(unsigned keycode, std::uint32_t keysym);
    void markSpareEmptied(unsigned keycode);
    // A key on a lent keycode went up: its binding is kept for a while after.
    void markSpareReleased();

    pid_t pid() const { return pid_; }

    // Becomes readable once the guardian has ended (its end of the socket closes); -1
    // while none runs. Nothing else is ever readable there.
    int socket() const { return socket_.get(); }
    // True once the guardian has ended, by whatever means.
    bool hasEnded() const;
    // After the guardian ended on its own: reaps it and starts another over the same
    // page, armed as start() arms it, so that it guards the keys held now. False when
    // none could be started (the program then runs unguarded) or the program is already
    // ending.
    bool replace();

    // For a handler of a signal that ends the process: the guardian releases the marked
    // keys now and exits; returns once it has, or after two seconds without an answer.
    // Async-signal-safe (getpid, shutdown, poll, read, waitpid); a no-op when no guardian runs.
    static void releaseNowFromSignalHandler();

private:
    KeyGuardian(UniqueMapping page, UniqueFd socket, pid_t pid, const char* displayName);

    // The guardian maps the page on its own: the order in which these end is free.
    UniqueMapping page_;
    GuardedKeys* held_;
    UniqueFd socket_;
    pid_t pid_;
    std::string displayName_;
    bool hasDisplayName_;
};
