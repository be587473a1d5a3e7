// SPDX-License-Identifier: MIT
#include "keys/GuardianRelease.h"

#include "keys/GuardianProcess.h"
#include "keys/SharedKeyRecord.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace {

// How long a guardian refused by its display looks for the server's sockets to close.
constexpr int kGoneLooks = 5;
constexpr useconds_t kGoneLookIntervalUs = 100000;

// What the program left, read once from the page it shared.
struct Left
{
    std::uint64_t keys[4];
    std::uint32_t buttons;
    std::uint64_t spares[GuardedKeys::kSpares];
    std::int64_t spareReleasedMs;

    bool keyMarked(unsigned code) const
    {
        return keys[code / 64] & (std::uint64_t{1} << (code % 64));
    }
    bool anyHeld() const { return (keys[0] | keys[1] | keys[2] | keys[3] | buttons) != 0; }
};

void say(const char* text)
{
    std::size_t length = 0;
    while (text[length] != '\0')
        ++length;
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text, length);
}

void sendReleases(xcb_connection_t* connection, const std::uint64_t (&keys)[4],
                  std::uint32_t buttons)
{
    for (unsigned code = 0; code < 256; ++code) {
        if (keys[code / 64] & (std::uint64_t{1} << (code % 64)))
            xcb_test_fake_input(connection, XCB_KEY_RELEASE, static_cast<std::uint8_t>(code),
                                XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    for (unsigned button = 1; button < 32; ++button) {
        if (buttons & (1u << button))
            xcb_test_fake_input(connection, XCB_BUTTON_RELEASE, static_cast<std::uint8_t>(button),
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

// A key or button that another living copy of the program on this display holds stays
// down for it.
void leaveOthersHolds(Left& left, const char* displayName, pid_t program)
{
    const std::unique_ptr<SharedKeyRecord> record = SharedKeyRecord::observe(displayName);
    if (!record)
        return;
    for (unsigned code = 0; code < 256; ++code) {
        const std::uint64_t bit = std::uint64_t{1} << (code % 64);
        if ((left.keys[code / 64] & bit) && record->heldByOther(code, program))
            left.keys[code / 64] &= ~bit;
    }
    for (unsigned button = 1; button < 32; ++button) {
        if ((left.buttons & (1u << button)) && record->buttonHeldByOther(button, program))
            left.buttons &= ~(1u << button);
    }
}

xcb_connection_t* connectOrSay(const char* displayName)
{
    // The program's display: the guardian inherited its environment.
    xcb_connection_t* connection = xcb_connect(displayName, nullptr);
    if (!xcb_connection_has_error(connection))
        return connection;
    xcb_disconnect(connection);
    // A server that is gone holds no keys: nothing to say then, which is what an X
    // server's death looks like, as Xlib ends the program with it. One that is going
    // down may have dropped us with a socket still open for a moment; one that is alive
    // but refuses us (authorisation) may hold our keys, so it is named.
    for (int look = 0; look < kGoneLooks; ++look) {
        if (displayGone(displayName))
            return nullptr;
        ::usleep(kGoneLookIntervalUs);
    }
    say("kestrafin: cannot reach the X display to release the keys left down\n");
    return nullptr;
}

void roundTrip(xcb_connection_t* connection)
{
    // Once answered, the server has handled every request before it.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

void releaseHeld(xcb_connection_t* connection, const Left& left)
{
    sendReleases(connection, left.keys, left.buttons);
    // The dead program's last key-down may still sit unread in its own connection and
    // reach the server after our key-up: whatever marked key or button the server still
    // holds once ours are handled goes up once more.
    std::uint64_t stillDown[4] = {};
    std::uint32_t buttonsDown = 0;
    xcb_query_keymap_reply_t* keymap =
        xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr);
    if (keymap) {
        for (unsigned code = 0; code < 256; ++code) {
            if ((keymap->keys[code / 8] & (1u << (code % 8))) && left.keyMarked(code))
                stillDown[code / 64] |= std::uint64_t{1} << (code % 64);
        }
        std::free(keymap);
    }
    if (left.buttons != 0) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        xcb_query_pointer_reply_t* pointer =
            screen ? xcb_query_pointer_reply(connection,
                                             xcb_query_pointer(connection, screen->root), nullptr)
                   : nullptr;
        if (pointer) {
            // The state's Button1Mask is bit 8; buttons past 5 have no bit and go once.
            for (unsigned button = 1; button <= 5; ++button) {
                if ((pointer->mask & (1u << (7 + button))) && (left.buttons & (1u << button)))
                    buttonsDown |= 1u << button;
            }
            std::free(pointer);
        }
    }
    if ((stillDown[0] | stillDown[1] | stillDown[2] | stillDown[3] | buttonsDown) != 0)
        sendReleases(connection, stillDown, buttonsDown);
    roundTrip(connection);
}

void sleepUntil(std::int64_t dueMs)
{
    const timespec due{static_cast<time_t>(dueMs / 1000),
                       static_cast<long>(dueMs % 1000) * 1000000};
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
    }
}

// Empties each spare keycode the program left bound, unless another living copy binds
// it, or the keycode no longer carries the program's keysym (a layout loaded since may
// have put a key of its own there).
void emptySpares(const Left& left, const char* displayName, pid_t program)
{
    const std::unique_ptr<SharedKeyRecord> record = SharedKeyRecord::observe(displayName);
    const bool locked = record && record->lockClaims();
    xcb_connection_t* connection = xcb_connect(displayName, nullptr);
    if (!xcb_connection_has_error(connection)) {
        for (const std::uint64_t claim : left.spares) {
            const auto keycode = static_cast<xcb_keycode_t>(claim >> 32);
            const auto keysym = static_cast<xcb_keysym_t>(claim);
            if (claim == 0 || (record && record->spareBoundByOther(keycode, program) != 0))
                continue;
            xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
                connection, xcb_get_keyboard_mapping(connection, keycode, 1), nullptr);
            const bool ours = mapping && mapping->keysyms_per_keycode > 0 &&
                              xcb_get_keyboard_mapping_keysyms(mapping)[0] == keysym;
            std::free(mapping);
            const xcb_keysym_t none = 0;
            if (ours)
                xcb_change_keyboard_mapping(connection, 1, keycode, 1, &none);
        }
        // Before the claims are let go: a copy claiming then finds the keycode empty.
        roundTrip(connection);
    }
    xcb_disconnect(connection);
    if (locked)
        record->unlockClaims();
}

} // namespace

void releaseWhatWasLeft(const GuardedKeys& held, const char* displayName, pid_t program, int socket)
{
    Left left{};
    for (std::size_t i = 0; i < 4; ++i)
        left.keys[i] = held.words[i].load(std::memory_order_relaxed);
    left.buttons = held.buttons.load(std::memory_order_relaxed);
    bool anySpare = false;
    bool spareKeyHeld = false;
    for (std::size_t i = 0; i < GuardedKeys::kSpares; ++i) {
        left.spares[i] = held.spares[i].load(std::memory_order_relaxed);
        anySpare = anySpare || left.spares[i] != 0;
        spareKeyHeld =
            spareKeyHeld || (left.spares[i] != 0 && left.keyMarked(left.spares[i] >> 32));
    }
    left.spareReleasedMs = held.spareReleasedMs.load(std::memory_order_relaxed);
    if (!left.anyHeld() && !anySpare)
        return;
    // An X server that never answers must not keep a guardian for ever.
    ::alarm(10);
    if (left.anyHeld()) {
        leaveOthersHolds(left, displayName, program);
        if (left.anyHeld()) {
            xcb_connection_t* connection = connectOrSay(displayName);
            if (!connection)
                return;
            releaseHeld(connection, left);
            xcb_disconnect(connection);
        }
    }
    if (!anySpare)
        return;
    // The program may go on (its exit waits for this); the bindings' wait is ours.
    ::close(socket);
    const std::int64_t now = monotonicMs();
    const std::int64_t due = (spareKeyHeld ? now : left.spareReleasedMs) + kSpareKeepMs;
    if (due > now) {
        // Not reaped by the program, which waits for the guardian alone: the child is
        // an orphan, and ends by itself once the bindings are emptied.
        const pid_t child = ::fork();
        if (child > 0)
            return;
        sleepUntil(due);
        ::alarm(10); // a fork's child has no alarm pending
    }
    emptySpares(left, displayName, program);
}
