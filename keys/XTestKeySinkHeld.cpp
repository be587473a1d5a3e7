// SPDX-License-Identifier: MIT
// The XTest sink's bookkeeping of the Shift it holds for second-level keys and of the
// keycodes it lends, which needs nothing of Xlib.
#include "keys/XTestKeySink.h"

#include <QTimer>

namespace {

constexpr std::uint32_t kShiftL = 0xffe1, kShiftR = 0xffe2;

// How long a lent keycode keeps its keysym after the key's release: a program that reads
// the release after the keycode was emptied would see it without its keysym.
constexpr int kSpareRestoreMs = 1000;

} // namespace

void XTestKeySink::releaseSpare(unsigned keycode)
{
    for (SpareBinding& spare : spares_) {
        if (spare.keycode != keycode)
            continue;
        spare.held = false;
        if (!spareRestore_) {
            spareRestore_ = std::make_unique<QTimer>();
            spareRestore_->setSingleShot(true);
            QObject::connect(spareRestore_.get(), &QTimer::timeout, spareRestore_.get(),
                             [this] { restoreIdleSpares(); });
        }
        spareRestore_->start(kSpareRestoreMs);
    }
}

void XTestKeySink::restoreIdleSpares()
{
    for (std::size_t i = spares_.size(); i-- > 0;) {
        if (!spares_[i].held)
            restoreSpare(spares_[i].keycode);
    }
}

bool XTestKeySink::padHoldsShift(unsigned keycode) const
{
    for (const Key& key : keys_) {
        if ((key.keysym == kShiftL || key.keysym == kShiftR) && key.pressedAt != 0 &&
            (keycode == 0 || key.pressedAt == keycode))
            return true;
    }
    return false;
}

void XTestKeySink::pressShiftFor(Key& key)
{
    key.pressedShifted = true;
    if (shiftedHeld_++ == 0 && shiftHeldAt_ == 0 && !padHoldsShift()) {
        shiftHeldAt_ = shiftKeycode_;
        inject(shiftHeldAt_, true);
    }
}

void XTestKeySink::releaseShiftFor()
{
    if (--shiftedHeld_ != 0 || shiftHeldAt_ == 0)
        return;
    // A Shift the pad holds on the same key is the pad's to let go of.
    if (!padHoldsShift(shiftHeldAt_))
        inject(shiftHeldAt_, false);
    shiftHeldAt_ = 0;
}

bool XTestKeySink::releasesPadShift(Key& key, unsigned keycode)
{
    // The pad lets go of its Shift while a second-level key still needs one: the sink
    // keeps the key down as its own where it is its Shift, or holds its own instead.
    if ((key.keysym != kShiftL && key.keysym != kShiftR) || shiftedHeld_ == 0 || padHoldsShift())
        return false;
    if (shiftHeldAt_ == 0 && keycode == shiftKeycode_)
        shiftHeldAt_ = keycode;
    if (keycode == shiftHeldAt_)
        return true;
    inject(keycode, false);
    if (shiftHeldAt_ == 0) {
        shiftHeldAt_ = shiftKeycode_;
        inject(shiftHeldAt_, true);
    }
    return true;
}
