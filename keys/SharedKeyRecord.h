// SPDX-License-Identifier: MIT
#pragma once

#include "base/UniqueFd.h"
#include "base/UniqueMapping.h"

#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

struct SharedKeyTable; // the mapped file's layout

// Two copies of the program on one X display share the server's key state: a key-up
// from one releases the key for the other too. So each copy records the X keycodes it
// holds in a small file under $XDG_RUNTIME_DIR named after the display, mapped into
// every copy, and a key goes up only when no other living copy holds it. The file has
// a slot per copy. A copy owns its slot by an open-file-description lock on one byte of
// the file (fcntl F_OFD_SETLK), which the kernel drops when the copy's descriptor
// closes, however it ends, SIGKILL included: a slot whose lock is free belongs to no
// living copy, whatever bits it still shows, and the next copy to start may take it.
// Holding and letting go are atomic memory writes; only a key that another slot marks
// costs a system call, the lock test that tells whether that slot lives.
class SharedKeyRecord
{
public:
    static constexpr int kSlots = 16;
    static constexpr int kSparesPerSlot = 8;

    // Takes a slot in the record of displayName (nullptr: $DISPLAY). Returns nullptr and
    // fills error when there is no usable $XDG_RUNTIME_DIR, the file cannot be had or
    // every slot belongs to a living copy; the caller then goes on alone.
    static std::unique_ptr<SharedKeyRecord> open(const char* displayName, std::string& error);
    // Opens the record to ask who holds what, with no slot of its own (the guardian);
    // nullptr when there is none, and then nobody else holds anything.
    static std::unique_ptr<SharedKeyRecord> observe(const char* displayName);
    // Empties this copy's slot and lets it go.
    ~SharedKeyRecord();
    SharedKeyRecord(const SharedKeyRecord&) = delete;
    SharedKeyRecord& operator=(const SharedKeyRecord&) = delete;

    // Before the key-down goes out.
    void hold(unsigned keycode);
    // As this copy lets go of the key: true when another living copy still holds it, so
    // that its key-up must not go out. Of two copies letting go at once, at least one is
    // told to send it: each forgets its own hold before it looks at the others'.
    bool letGo(unsigned keycode);
    // Whether a living copy other than the one of process owner holds the key: the
    // guardian of a copy that died asks it before releasing one.
    bool heldByOther(unsigned keycode, pid_t owner) const;

    // The same for X pointer buttons (1 to 31), which the server shares between copies
    // as it shares keys.
    void holdButton(unsigned button);
    bool letGoButton(unsigned button);
    bool buttonHeldByOther(unsigned button, pid_t owner) const;

    // A spare keycode, bound for a while to a keysym the layout lacks: claimed for this
    // copy unless another living copy has it bound to another keysym (false then, and
    // false when this copy has kSparesPerSlot claimed). Claiming what another copy binds
    // to the same keysym shares it.
    bool claimSpare(unsigned keycode, std::uint32_t keysym);
    void releaseSpare(unsigned keycode);
    // The keysym another living copy (not that of process owner) has the spare keycode
    // bound to; 0 when none: then its binding may be restored.
    std::uint32_t spareBoundByOther(unsigned keycode, pid_t owner) const;

    // Held by claimSpare while it claims: a guardian emptying a dead copy's spare holds
    // it from its look at the claims until the server has the binding emptied, so that
    // no copy claims the keycode in between and sees its binding undone. False when the
    // lock cannot be had.
    bool lockClaims();
    void unlockClaims();

    const std::string& path() const { return path_; }

private:
    SharedKeyRecord(UniqueFd file, UniqueMapping mapping, std::string path, int slot);
    static std::unique_ptr<SharedKeyRecord> map(const char* displayName, bool create,
                                                std::string& error);
    bool slotLives(int slot) const;
    bool otherHoldsButton(std::uint32_t bit, pid_t owner) const;
    std::uint32_t othersBinding(unsigned keycode, pid_t owner, int exceptSlot) const;

    UniqueFd file_;
    UniqueMapping mapping_;
    SharedKeyTable* table_;
    std::string path_;
    int slot_;                 // -1: observing only
    std::uint32_t otherSlots_; // every slot's bit but this copy's own
};
