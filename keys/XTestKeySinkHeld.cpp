// SPDX-License-Identifier: MIT
// The XTest sink's bookkeeping of the Shift it holds for second-level keys and of the
// keycodes it lends, which needs nothing of Xlib.
#include "keys/GuardianProcess.h"
#include "keys/KeyGuardian.h"
#include "keys/XTestKeySink.h"

#include <QTimer>

namespace {

constexpr std::uint32_t kShiftL = 0xffe1, kShiftR = 0xffe2;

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
        spareRestore_->start(static_cast<int>(kSpareKeepMs));
        // Should the program end before the timer fires, its guardian waits as long.
        if (guardian_)
            guardian_->markSpareReleased();
    }
}

void XTestKeySink::restoreIdleSpares()
{
    for (std::size_t i = spares_.size(); i-- > 0;) {
        if (!spares_[i].held)
            restoreSpare(spares_[i].keycode);
    }
}

void XTestKeySink::holdButton(unsigned button)
{
    if (guardian_)
        guardian_->markButton(button, true);
    if (record_)
        record_->holdButton(button);
}

bool XTestKeySink::mayReleaseButton(unsigned button)
{
    if (record_ && record_->letGoButton(button)) {
        buttonReleased(button); // the other copy's to release now, or its guardian's
        return false;
    }
    return true;
}

void XTestKeySink::buttonReleased(unsigned button)
{
    if (guardian_)
        guardian_->markButton(button, false);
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
