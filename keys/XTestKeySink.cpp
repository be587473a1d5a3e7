// SPDX-License-Identifier: MIT
#include "keys/XTestKeySink.h"

#include "keys/KeyGuardian.h"
#include "keys/KeysLog.h"
#include "keys/SharedKeyRecord.h"
#include "pad/KeyNames.h"

#include <QSocketNotifier>
#include <QTimer>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <algorithm>
#include <cstdint>
#include <unistd.h>
#include <utility>
#include <xcb/xtest.h>

std::unique_ptr<XTestKeySink> XTestKeySink::open(const char* displayName, std::string& error,
                                                 KeyGuardian* guardian,
                                                 std::unique_ptr<SharedKeyRecord> record)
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
    return std::unique_ptr<XTestKeySink>(new XTestKeySink(display, guardian, std::move(record)));
}

XTestKeySink::XTestKeySink(_XDisplay* display, KeyGuardian* guardian,
                           std::unique_ptr<SharedKeyRecord> record)
    : display_(display), connection_(XGetXCBConnection(display)),
      layoutWatch_(
          std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read)),
      guardian_(guardian), record_(std::move(record))
{
    QObject::connect(layoutWatch_.get(), &QSocketNotifier::activated, layoutWatch_.get(),
                     [this] { handlePendingEvents(); });
}

XTestKeySink::~XTestKeySink()
{
    // What is still lent goes back, so that no keycode keeps a key of ours. A guardian
    // empties it once the key has been up for its while, as the timer would have, and
    // the exit does not wait for that; without one it is emptied now.
    if (!guardian_) {
        while (!spares_.empty())
            restoreSpare(spares_.back().keycode);
    } else if (std::any_of(spares_.begin(), spares_.end(),
                           [](const SpareBinding& spare) { return spare.held; })) {
        guardian_->markSpareReleased();
    }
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
        layoutRead_ = false;
        for (Key& key : keys_) {
            key.keycode = 0;
            key.missing = false;
        }
    }
}

XTestKeySink::Key* XTestKeySink::entryFor(std::uint32_t keysym)
{
    for (Key& key : keys_) {
        if (key.keysym == keysym)
            return &key;
    }
    if (keysym == NoSymbol || keysym == XK_VoidSymbol)
        return nullptr;
    keys_.push_back({keysym, 0, 0, false, false, false});
    return &keys_.back();
}

unsigned XTestKeySink::keycodeFor(std::uint32_t keysym)
{
    Key* key = entryFor(keysym);
    return key ? lookUp(*key) : 0;
}

void XTestKeySink::readLayout()
{
    int maxKeycode = 0;
    XDisplayKeycodes(display_, &minKeycode_, &maxKeycode);
    KeySym* keysyms = XGetKeyboardMapping(display_, static_cast<KeyCode>(minKeycode_),
                                          maxKeycode - minKeycode_ + 1, &perKeycode_);
    layout_.assign(keysyms, keysyms + (keysyms ? (maxKeycode - minKeycode_ + 1) * perKeycode_ : 0));
    if (keysyms)
        XFree(keysyms);
    layoutRead_ = true;
    // Xlib's own keysym lookup, asked once, also has it ask the server for keyboard
    // map changes, which it then hands on as MappingNotify: without it, none arrives.
    shiftKeycode_ = XKeysymToKeycode(display_, XK_Shift_L);
    if (shiftKeycode_ == 0)
        shiftKeycode_ = XKeysymToKeycode(display_, XK_Shift_R);
}

unsigned XTestKeySink::lookUp(Key& key)
{
    if (key.keycode != 0 || key.missing)
        return key.keycode;
    if (!layoutRead_)
        readLayout();
    // The first level before the second, over all keys: a letter's keysym is lower case,
    // which finds the key without Shift, so the focused program sees a plain letter.
    // Levels past the second (AltGr, other groups) are left to a spare keycode, which
    // needs no modifier.
    const std::size_t count = perKeycode_ > 0 ? layout_.size() / perKeycode_ : 0;
    // Without a Shift key in the layout, the second level is out of reach too.
    const int levels = shiftKeycode_ != 0 ? 2 : 1;
    for (int level = 0; level < levels && level < perKeycode_; ++level) {
        for (std::size_t i = 0; i < count; ++i) {
            const KeySym* row = &layout_[i * perKeycode_];
            KeySym found = row[level];
            if (level == 1 && found == NoSymbol) {
                // A lone letter stands for both its cases, as the core protocol says.
                KeySym lower = NoSymbol, upper = NoSymbol;
                XConvertCase(row[0], &lower, &upper);
                found = upper != lower ? upper : NoSymbol;
            }
            if (found == key.keysym) {
                const auto keycode = static_cast<unsigned>(minKeycode_) + static_cast<unsigned>(i);
                // Another copy's lent keycode: sent through only as a spare claimed too,
                // so that neither copy (nor its guardian) empties it under the other.
                if (record_ && record_->spareBoundByOther(keycode, ::getpid()) == key.keysym) {
                    key.missing = true;
                    return 0;
                }
                key.keycode = static_cast<unsigned char>(keycode);
                key.shifted = level == 1;
                return key.keycode;
            }
        }
    }
    key.missing = true;
    return 0;
}

void XTestKeySink::sendKey(std::uint32_t keysym, bool down)
{
    // What an earlier call read but did not handle yet; asking the socket is the job of
    // handlePendingEvents, so a key event costs no extra system call.
    while (XEventsQueued(display_, QueuedAlready) > 0)
        handleQueuedEvent();
    Key* key = entryFor(keysym);
    if (!key)
        return;
    // A held key stays on the key it went down on, for its repeats and its release, even
    // when the layout changed in between: the server would otherwise auto-repeat the old
    // key for ever.
    unsigned keycode = key->pressedAt != 0 ? key->pressedAt : lookUp(*key);
    if (keycode == 0) {
        // A key the layout lacks goes down on a keycode lent to it, never on another
        // key's; not held, it has nothing to release.
        if (!down)
            return;
        keycode = bindSpare(keysym);
        if (keycode == 0) {
            qCWarning(lcKeys, "no spare X keycode left for keysym %s", keysymName(keysym).c_str());
            return;
        }
        key->keycode = static_cast<unsigned char>(keycode);
        key->shifted = false;
        key->missing = false;
    }
    qCDebug(lcKeys, "key %s %s (X keycode %u)", keysymName(keysym).c_str(), down ? "down" : "up",
            keycode);
    if (down) {
        // A keycode still lent since this key's last release is kept for it.
        for (SpareBinding& spare : spares_)
            spare.held = spare.held || spare.keycode == keycode;
        if (key->pressedAt == 0 && key->shifted)
            pressShiftFor(*key);
        key->pressedAt = static_cast<unsigned char>(keycode);
        inject(keycode, true);
        return;
    }
    const bool wasHeld = key->pressedAt != 0;
    key->pressedAt = 0;
    if (!wasHeld || !releasesPadShift(*key, keycode))
        inject(keycode, false);
    if (key->pressedShifted) {
        key->pressedShifted = false;
        releaseShiftFor();
    }
    if (wasHeld)
        releaseSpare(keycode);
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
        if (record_)
            record_->hold(keycode);
    } else if (record_ && record_->letGo(keycode)) {
        // Another copy on this display still holds the key: it stays down for them, and
        // is theirs to release, their guardian's if they die.
        if (guardian_)
            guardian_->markUp(keycode);
        return;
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
