// SPDX-License-Identifier: MIT
#include "keys/XTestKeySink.h"

#include "keys/KeyGuardian.h"
#include "keys/KeysLog.h"
#include "pad/KeyNames.h"

#include <QSocketNotifier>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cstdint>
#include <xcb/xtest.h>

namespace {

// Keycodes of the letters on a US layout under the evdev rules every Linux X server
// uses; taken when the current layout has no key for a letter at all.
constexpr std::array<unsigned char, 26> kUsPositions{
    38, 56, 54, 40, 26, 41, 42, 43, 31, 44, 45, 46, 58, // a..m
    57, 32, 33, 24, 27, 39, 28, 30, 55, 25, 53, 29, 52, // n..z
};

} // namespace

std::unique_ptr<XTestKeySink> XTestKeySink::open(const char* displayName, std::string& error,
                                                 KeyGuardian* guardian)
{
    Display* display = XOpenDisplay(displayName);
    if (!display) {
        const char* name = displayName ? displayName : XDisplayName(nullptr);
        error = std::string("cannot open X display \"") + (name ? name : "") + "\"";
        return nullptr;
    }
    // Asked once here, so that the first key event does not wait for the answer.
    const xcb_query_extension_reply_t* xtest =
        xcb_get_extension_data(XGetXCBConnection(display), &xcb_test_id);
    if (!xtest || !xtest->present) {
        XCloseDisplay(display);
        error = "the X server has no XTest extension";
        return nullptr;
    }
    // Layout changes arrive as MappingNotify, which every client gets unasked.
    return std::unique_ptr<XTestKeySink>(new XTestKeySink(display, guardian));
}

XTestKeySink::XTestKeySink(_XDisplay* display, KeyGuardian* guardian)
    : display_(display), connection_(XGetXCBConnection(display)),
      layoutWatch_(
          std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read)),
      guardian_(guardian)
{
    QObject::connect(layoutWatch_.get(), &QSocketNotifier::activated, layoutWatch_.get(),
                     [this] { handlePendingEvents(); });
}

XTestKeySink::~XTestKeySink()
{
    flush();
    layoutWatch_.reset();
    XCloseDisplay(display_);
}

void XTestKeySink::handlePendingEvents()
{
    // Reads what the server has sent without blocking; only mapping changes matter.
    while (XEventsQueued(display_, QueuedAfterReading) > 0)
        handleQueuedEvent();
}

void XTestKeySink::handleQueuedEvent()
{
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == MappingNotify) {
        XRefreshKeyboardMapping(&event.xmapping);
        keycodes_.fill(0);
        keysymCodes_.clear();
    }
}

unsigned XTestKeySink::keycodeFor(char letter)
{
    const auto index = static_cast<std::size_t>(letter - 'a');
    if (keycodes_[index] == 0) {
        // The lower-case keysym finds the key without Shift, so the focused program
        // sees a plain letter.
        const KeySym keysym = XK_a + static_cast<KeySym>(index);
        KeyCode code = XKeysymToKeycode(display_, keysym);
        keycodes_[index] = code != 0 ? code : kUsPositions[index];
    }
    return keycodes_[index];
}

unsigned XTestKeySink::keycodeForKeysym(std::uint32_t keysym)
{
    const auto known = keysymCodes_.find(keysym);
    if (known != keysymCodes_.end())
        return known->second;
    const KeyName* key = findKeysym(keysym);
    if (!key)
        return 0;
    // As for the letters: a layout without the keysym gets the key at its US place.
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    const auto keycode = static_cast<unsigned char>(code != 0 ? code : key->usPosition + 8);
    keysymCodes_.emplace(keysym, keycode);
    return keycode;
}

void XTestKeySink::sendKeysym(std::uint32_t keysym, bool down)
{
    while (XEventsQueued(display_, QueuedAlready) > 0)
        handleQueuedEvent();
    // Held keys keep the key they went down on, as the letters do (see sendKey).
    const auto held = keysymPressedAt_.find(keysym);
    const unsigned keycode =
        held != keysymPressedAt_.end() ? held->second : keycodeForKeysym(keysym);
    if (keycode == 0)
        return;
    if (down)
        keysymPressedAt_[keysym] = static_cast<unsigned char>(keycode);
    else if (held != keysymPressedAt_.end())
        keysymPressedAt_.erase(held);
    qCDebug(lcKeys, "key %s %s (X keycode %u)", findKeysym(keysym)->name, down ? "down" : "up",
            keycode);
    inject(keycode, down);
}

void XTestKeySink::sendKey(std::uint8_t virtualKey, bool down)
{
    if (virtualKey < 'A' || virtualKey > 'Z')
        return;
    const char letter = static_cast<char>(virtualKey - 'A' + 'a');
    // What an earlier call read but did not handle yet; asking the socket is the job of
    // handlePendingEvents, so a key event costs no extra system call.
    while (XEventsQueued(display_, QueuedAlready) > 0)
        handleQueuedEvent();
    // A held key stays on the key it went down on, for its repeats and its release, even
    // when the layout changed in between: the server would otherwise auto-repeat the old
    // key for ever.
    const auto index = static_cast<std::size_t>(letter - 'a');
    const unsigned keycode = pressedAt_[index] != 0 ? pressedAt_[index] : keycodeFor(letter);
    pressedAt_[index] = down ? static_cast<unsigned char>(keycode) : 0;
    qCDebug(lcKeys, "key %c %s (X keycode %u)", letter, down ? "down" : "up", keycode);
    inject(keycode, down);
}

void XTestKeySink::inject(unsigned keycode, bool down)
{
    // Marked before the key-down and cleared after the key-up is on its way: dying in
    // between leaves the guardian a superfluous release, never a missing one. A key
    // going down again after a queued release sends that release first, so that its
    // late clearing cannot undo this marking.
    if (down) {
        for (std::size_t i = 0; i < queuedUpCount_; ++i) {
            if (queuedUps_[i] == keycode) {
                flush();
                break;
            }
        }
        if (guardian_)
            guardian_->markDown(keycode);
    }
    // Sent through XCB: XFlush would also try to read the socket twice and poll it
    // once for every key. XCB takes the socket back from Xlib first, flushing what
    // Xlib holds, so requests stay in order.
    xcb_test_fake_input(connection_, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE,
                        static_cast<std::uint8_t>(keycode), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    if (!down) {
        if (queuedUpCount_ == queuedUps_.size())
            flush();
        queuedUps_[queuedUpCount_++] = static_cast<unsigned char>(keycode);
    }
}

void XTestKeySink::flush()
{
    xcb_flush(connection_);
    if (guardian_) {
        for (std::size_t i = 0; i < queuedUpCount_; ++i)
            guardian_->markUp(queuedUps_[i]);
    }
    queuedUpCount_ = 0;
}
