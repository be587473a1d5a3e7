// SPDX-License-Identifier: MIT
#include "serial/linux/FoundLines.h"

#include <atomic>
#include <cstdlib>
#include <linux/serial.h>
#include <sys/ioctl.h>

namespace {

// A slot's descriptor is published last and withdrawn first, so a handler that sees
// it sees the state stored before it.
struct Slot
{
    // -1 while the slot holds no line; stored with release after found, so restoreAll, which loads
    // it with acquire, sees found complete.
    std::atomic<int> fd{-1};
    KernelTermios found{};
    // Set only after foundSerial is stored, so the serial flags are put back only for a slot where
    // rememberSerial ran.
    std::atomic<bool> serialChanged{false};
    serial_struct foundSerial{};
};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "a signal handler reads these");

// At most four lines at once; remember returns -1 for a fifth.
constexpr int kSlots = 4;
Slot g_slots[kSlots];
// Each slot's ownership, taken by a compare-exchange from 0 to 1, so that two callers never fill
// the same slot.
std::atomic<int> g_claimed[kSlots];
std::atomic_flag g_atExit = ATOMIC_FLAG_INIT;

extern "C" void restoreAtExit()
{
    FoundLines::restoreAll();
}

} // namespace

int FoundLines::remember(int fd, const KernelTermios& found)
{
    // The exit hook is registered once, on the first call.
    if (!g_atExit.test_and_set())
        std::atexit(restoreAtExit);
    for (int i = 0; i < kSlots; ++i) {
        int free = 0;
        if (!g_claimed[i].compare_exchange_strong(free, 1))
            continue;
        Slot& slot = g_slots[i];
        slot.found = found;
        slot.serialChanged.store(false);
        slot.fd.store(fd, std::memory_order_release);
        return i;
    }
    return -1;
}

void FoundLines::rememberSerial(int slot, const serial_struct& found)
{
    if (slot < 0 || slot >= kSlots)
        return;
    g_slots[slot].foundSerial = found;
    g_slots[slot].serialChanged.store(true, std::memory_order_release);
}

void FoundLines::forget(int slot)
{
    if (slot < 0 || slot >= kSlots)
        return;
    // The descriptor is withdrawn before the claim is released, so restoreAll never uses a slot
    // that is being filled again.
    g_slots[slot].fd.store(-1, std::memory_order_release);
    g_slots[slot].serialChanged.store(false);
    g_claimed[slot].store(0);
}

void FoundLines::restoreAll() noexcept
{
    for (Slot& slot : g_slots) {
        const int fd = slot.fd.load(std::memory_order_acquire);
        if (fd < 0)
            continue;
        // Serial flags go back first, then the terminal state, then exclusive use ends; no result
        // is checked.
        if (slot.serialChanged.load(std::memory_order_acquire))
            ::ioctl(fd, TIOCSSERIAL, &slot.foundSerial);
        writeKernelTermios(fd, slot.found);
        ::ioctl(fd, TIOCNXCL);
    }
}
