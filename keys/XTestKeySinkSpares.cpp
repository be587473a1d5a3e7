// SPDX-License-Identifier: MIT
// The XTest sink's lending of spare keycodes to keysyms the layout lacks: binding one,
// sharing one another copy on the display lends to the same keysym, and emptying it
// again; with the shared record and the guardian told at each step.
#include "keys/KeyGuardian.h"
#include "keys/SharedKeyRecord.h"
#include "keys/XTestKeySink.h"

#include <X11/Xlib.h>
#include <unistd.h>

unsigned XTestKeySink::bindSpare(std::uint32_t keysym)
{
    if (!layoutRead_)
        readLayout();
    const std::size_t count = perKeycode_ > 0 ? layout_.size() / perKeycode_ : 0;
    for (const SpareBinding& spare : spares_) {
        if (spare.keysym == keysym)
            return spare.keycode;
    }
    if (const unsigned shared = shareSpare(keysym))
        return shared;
    // The highest keycodes with no keysym are the least likely to be on a real keyboard.
    for (std::size_t i = count; i-- > 0;) {
        const auto keycode = static_cast<unsigned char>(minKeycode_ + static_cast<int>(i));
        bool empty = true;
        for (int level = 0; level < perKeycode_; ++level)
            empty = empty && layout_[i * perKeycode_ + level] == NoSymbol;
        for (const SpareBinding& spare : spares_)
            empty = empty && spare.keycode != keycode;
        // Another copy on this display may have lent the same keycode to another key.
        if (!empty || (record_ && !record_->claimSpare(keycode, keysym)))
            continue;
        if (guardian_ && !guardian_->markSpareBound(keycode, keysym)) {
            if (record_)
                record_->releaseSpare(keycode);
            return 0;
        }
        KeySym bound = keysym;
        XChangeKeyboardMapping(display_, keycode, 1, &bound, 1);
        spares_.push_back({keycode, keysym, true});
        return keycode;
    }
    return 0;
}

unsigned XTestKeySink::shareSpare(std::uint32_t keysym)
{
    if (!record_ || perKeycode_ == 0)
        return 0;
    for (std::size_t i = 0; i < layout_.size() / perKeycode_; ++i) {
        const unsigned keycode = static_cast<unsigned>(minKeycode_) + static_cast<unsigned>(i);
        if (layout_[i * perKeycode_] != keysym ||
            record_->spareBoundByOther(keycode, ::getpid()) != keysym ||
            !record_->claimSpare(keycode, keysym))
            continue;
        if (guardian_ && !guardian_->markSpareBound(keycode, keysym)) {
            record_->releaseSpare(keycode);
            return 0;
        }
        spares_.push_back({static_cast<unsigned char>(keycode), keysym, true});
        return keycode;
    }
    return 0;
}

void XTestKeySink::restoreSpare(unsigned keycode)
{
    for (auto spare = spares_.begin(); spare != spares_.end(); ++spare) {
        if (spare->keycode != keycode)
            continue;
        if (record_)
            record_->releaseSpare(keycode);
        // Emptied only when no other copy still sends its key through it.
        if (!record_ || record_->spareBoundByOther(keycode, ::getpid()) == 0) {
            KeySym none = NoSymbol;
            XChangeKeyboardMapping(display_, static_cast<int>(keycode), 1, &none, 1);
            // Sent now: no later key event may be needed to carry it.
            XFlush(display_);
        }
        if (guardian_)
            guardian_->markSpareEmptied(keycode);
        for (Key& key : keys_) {
            if (key.keysym == spare->keysym)
                key.keycode = 0;
        }
        spares_.erase(spare);
        return;
    }
}
