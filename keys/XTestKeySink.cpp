// SPDX-License-Identifier: MIT
#include "keys/XTestKeySink.h"

#include "keys/KeyGuardian.h"
#include "keys/KeysLog.h"
#include "keys/SharedKeyRecord.h"
#include "pad/KeyNames.h"

#include <QSocketNotifier>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cstdint>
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
        for (Key& key : keys_)
            key.keycode = 0;
    }
}

XTestKeySink::Key* XTestKeySink::entryFor(std::uint32_t keysym)
{
    for (Key& key : keys_) {
        if (key.keysym == keysym)
            return &key;
    }
    if (!findKeysym(keysym))
        return nullptr;
    keys_.push_back({keysym, 0, 0});
    return &keys_.back();
}

unsigned XTestKeySink::keycodeFor(std::uint32_t keysym)
{
    Key* key = entryFor(keysym);
    return key ? lookUp(*key) : 0;
}

unsigned XTestKeySink::lookUp(Key& key)
{
    if (key.keycode == 0) {
        // A letter's keysym is lower case, which finds the key without Shift, so the
        // focused program sees a plain letter. A layout without the keysym gets the key
        // at its US place.
        const KeyCode code = XKeysymToKeycode(display_, key.keysym);
        key.keycode =
            static_cast<unsigned char>(code != 0 ? code : findKeysym(key.keysym)->usPosition + 8);
    }
    return key.keycode;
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
    const unsigned keycode = key->pressedAt != 0 ? key->pressedAt : lookUp(*key);
    key->pressedAt = down ? static_cast<unsigned char>(keycode) : 0;
    qCDebug(lcKeys, "key %s %s (X keycode %u)", findKeysym(keysym)->name, down ? "down" : "up",
            keycode);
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
