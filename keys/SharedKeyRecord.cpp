// SPDX-License-Identifier: MIT
#include "keys/SharedKeyRecord.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

// Every field starts at zero, so a file just grown to size is an empty record.
struct SharedKeyTable
{
    struct Slot
    {
        std::atomic<std::int32_t> owner;    // the copy's process, for its guardian to skip
        std::atomic<std::uint32_t> buttons; // pointer buttons held, for the pointer's words
        std::atomic<std::uint64_t> keys[4]; // X keycodes held, a bit each
        // Spare keycodes claimed: keycode << 32 | keysym, 0 for none. Changed only under
        // the claims lock.
        std::atomic<std::uint64_t> spares[SharedKeyRecord::kSparesPerSlot];
    };
    std::atomic<std::uint32_t> layout;
    // Slots taken since they were last emptied; a living copy's slot is always among
    // them, so a copy alone on its display looks at no other.
    std::atomic<std::uint32_t> inUse;
    Slot slots[SharedKeyRecord::kSlots];
};

static_assert(std::atomic<std::uint64_t>::is_always_lock_free &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "the record is shared with other processes: its atomics must not take locks");

namespace {

// Changes whenever the layout does, so that copies of two versions never share a file.
constexpr std::uint32_t kLayout = 0x4b460001;
// Byte 0 of the file serialises spare claims; byte 1 + n is slot n's.
constexpr off_t kClaimsLock = 0;

flock lockAt(off_t at, short type)
{
    flock lock{};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = at;
    lock.l_len = 1;
    return lock;
}

// $XDG_RUNTIME_DIR/kestrafin-keys-HOST:N: one record for every name of one display
// (":1", ":1.0", "unix:1").
bool recordPath(const char* displayName, std::string& path, std::string& error)
{
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    struct stat status
    {
    };
    if (!dir || dir[0] != '/' || ::stat(dir, &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != ::geteuid()) {
        error = "no private XDG_RUNTIME_DIR";
        return false;
    }
    char* host = nullptr;
    int number = 0;
    if (!xcb_parse_display(displayName, &host, &number, nullptr)) {
        error = "the X display's name cannot be read";
        return false;
    }
    std::string hostName = std::strcmp(host, "unix") == 0 ? "" : host;
    std::free(host);
    if (hostName.find('/') != std::string::npos) {
        error = "the X display's name cannot be read";
        return false;
    }
    path = std::string(dir) + "/kestrafin-keys-" + hostName + ":" + std::to_string(number);
    return true;
}

bool hasBit(const std::atomic<std::uint64_t>* words, unsigned code)
{
    return words[code / 64].load() & (std::uint64_t{1} << (code % 64));
}

} // namespace

std::unique_ptr<SharedKeyRecord> SharedKeyRecord::map(const char* displayName, bool create,
                                                      std::string& error)
{
    std::string path;
    if (!recordPath(displayName, path, error))
        return nullptr;
    const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
    UniqueFd file(::open(path.c_str(), flags, 0600));
    struct stat status
    {
    };
    if (!file || ::fstat(file.get(), &status) != 0) {
        error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
        error = path + ": not a file of this user's";
        return nullptr;
    }
    // Only ever grown: two copies growing it at once both give it the same size.
    if (status.st_size < static_cast<off_t>(sizeof(SharedKeyTable)) &&
        (!create || ::ftruncate(file.get(), sizeof(SharedKeyTable)) != 0)) {
        error = path + ": " + (create ? std::strerror(errno) : "too short");
        return nullptr;
    }
    UniqueMapping mapping = UniqueMapping::sharedFile(file.get(), sizeof(SharedKeyTable));
    if (!mapping) {
        error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    auto* table = static_cast<SharedKeyTable*>(mapping.get());
    std::uint32_t layout = 0;
    if (!table->layout.compare_exchange_strong(layout, kLayout) && layout != kLayout) {
        error = path + ": written by another version of the program";
        return nullptr;
    }
    return std::unique_ptr<SharedKeyRecord>(
        new SharedKeyRecord(std::move(file), std::move(mapping), std::move(path), -1));
}

std::unique_ptr<SharedKeyRecord> SharedKeyRecord::open(const char* displayName, std::string& error)
{
    std::unique_ptr<SharedKeyRecord> record = map(displayName, true, error);
    if (!record)
        return nullptr;
    for (int slot = 0; slot < kSlots; ++slot) {
        flock lock = lockAt(1 + slot, F_WRLCK);
        if (::fcntl(record->file_.get(), F_OFD_SETLK, &lock) != 0)
            continue;
        // Whatever a dead copy left here is no one's.
        SharedKeyTable::Slot& mine = record->table_->slots[slot];
        for (auto& word : mine.keys)
            word.store(0);
        for (auto& spare : mine.spares)
            spare.store(0);
        mine.buttons.store(0);
        mine.owner.store(::getpid());
        record->table_->inUse.fetch_or(1u << slot);
        record->slot_ = slot;
        record->otherSlots_ = ~(1u << slot);
        return record;
    }
    error = record->path_ + ": " + std::to_string(kSlots) + " copies of the program hold it";
    return nullptr;
}

std::unique_ptr<SharedKeyRecord> SharedKeyRecord::observe(const char* displayName)
{
    std::string ignored;
    return map(displayName, false, ignored);
}

SharedKeyRecord::SharedKeyRecord(UniqueFd file, UniqueMapping mapping, std::string path, int slot)
    : file_(std::move(file)), mapping_(std::move(mapping)),
      table_(static_cast<SharedKeyTable*>(mapping_.get())), path_(std::move(path)), slot_(slot),
      otherSlots_(~0u)
{
}

SharedKeyRecord::~SharedKeyRecord()
{
    if (slot_ < 0)
        return;
    // Emptied before the lock goes with the descriptor, so that nobody finds it in use
    // with holds a living copy would have to be asked about.
    SharedKeyTable::Slot& mine = table_->slots[slot_];
    for (auto& word : mine.keys)
        word.store(0);
    for (auto& spare : mine.spares)
        spare.store(0);
    mine.buttons.store(0);
    table_->inUse.fetch_and(~(1u << slot_));
}

bool SharedKeyRecord::slotLives(int slot) const
{
    flock lock = lockAt(1 + slot, F_WRLCK);
    // A slot that cannot be asked about is taken for living: a key-up withheld wrongly
    // is mended by its holder's release, a key-up sent wrongly is not.
    if (::fcntl(file_.get(), F_OFD_GETLK, &lock) != 0)
        return true;
    return lock.l_type != F_UNLCK;
}

void SharedKeyRecord::hold(unsigned keycode)
{
    if (keycode < 256)
        table_->slots[slot_].keys[keycode / 64].fetch_or(std::uint64_t{1} << (keycode % 64));
}

bool SharedKeyRecord::letGo(unsigned keycode)
{
    if (keycode >= 256)
        return false;
    // Sequentially consistent, the forgetting and then the looking: of two copies
    // letting go at once, one sees the other's forgetting.
    table_->slots[slot_].keys[keycode / 64].fetch_and(~(std::uint64_t{1} << (keycode % 64)));
    std::uint32_t others = table_->inUse.load() & otherSlots_;
    while (others != 0) {
        const int slot = __builtin_ctz(others);
        others &= others - 1;
        if (hasBit(table_->slots[slot].keys, keycode) && slotLives(slot))
            return true;
    }
    return false;
}

bool SharedKeyRecord::heldByOther(unsigned keycode, pid_t owner) const
{
    if (keycode >= 256)
        return false;
    std::uint32_t others = table_->inUse.load() & otherSlots_;
    while (others != 0) {
        const int slot = __builtin_ctz(others);
        others &= others - 1;
        const SharedKeyTable::Slot& theirs = table_->slots[slot];
        if (theirs.owner.load() != owner && hasBit(theirs.keys, keycode) && slotLives(slot))
            return true;
    }
    return false;
}

std::uint32_t SharedKeyRecord::othersBinding(unsigned keycode, pid_t owner, int exceptSlot) const
{
    for (int slot = 0; slot < kSlots; ++slot) {
        const SharedKeyTable::Slot& theirs = table_->slots[slot];
        if (slot == exceptSlot || !(table_->inUse.load() & (1u << slot)) ||
            theirs.owner.load() == owner)
            continue;
        for (const auto& spare : theirs.spares) {
            const std::uint64_t claim = spare.load();
            if (claim != 0 && claim >> 32 == keycode && slotLives(slot))
                return static_cast<std::uint32_t>(claim);
        }
    }
    return 0;
}

void SharedKeyRecord::holdButton(unsigned button)
{
    if (slot_ >= 0 && button >= 1 && button < 32)
        table_->slots[slot_].buttons.fetch_or(1u << button);
}

bool SharedKeyRecord::letGoButton(unsigned button)
{
    if (slot_ < 0 || button < 1 || button >= 32)
        return false;
    // As letGo: forgotten first, then the others are looked at.
    table_->slots[slot_].buttons.fetch_and(~(1u << button));
    return otherHoldsButton(1u << button, 0);
}

bool SharedKeyRecord::buttonHeldByOther(unsigned button, pid_t owner) const
{
    return button >= 1 && button < 32 && otherHoldsButton(1u << button, owner);
}

bool SharedKeyRecord::otherHoldsButton(std::uint32_t bit, pid_t owner) const
{
    std::uint32_t others = table_->inUse.load() & otherSlots_;
    while (others != 0) {
        const int slot = __builtin_ctz(others);
        others &= others - 1;
        const SharedKeyTable::Slot& theirs = table_->slots[slot];
        if ((owner == 0 || theirs.owner.load() != owner) && (theirs.buttons.load() & bit) &&
            slotLives(slot))
            return true;
    }
    return false;
}

bool SharedKeyRecord::lockClaims()
{
    flock lock = lockAt(kClaimsLock, F_WRLCK);
    while (::fcntl(file_.get(), F_OFD_SETLKW, &lock) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

void SharedKeyRecord::unlockClaims()
{
    flock lock = lockAt(kClaimsLock, F_UNLCK);
    ::fcntl(file_.get(), F_OFD_SETLK, &lock);
}

bool SharedKeyRecord::claimSpare(unsigned keycode, std::uint32_t keysym)
{
    if (slot_ < 0 || keycode >= 256 || keysym == 0 || !lockClaims())
        return false;
    const std::uint32_t bound = othersBinding(keycode, 0, slot_);
    bool claimed = false;
    if (bound == 0 || bound == keysym) {
        const std::uint64_t claim = std::uint64_t{keycode} << 32 | keysym;
        for (auto& spare : table_->slots[slot_].spares) {
            const std::uint64_t held = spare.load();
            if (held == 0 || held >> 32 == keycode) {
                spare.store(claim);
                claimed = true;
                break;
            }
        }
    }
    unlockClaims();
    return claimed;
}

void SharedKeyRecord::releaseSpare(unsigned keycode)
{
    if (slot_ < 0)
        return;
    for (auto& spare : table_->slots[slot_].spares) {
        if (spare.load() >> 32 == keycode)
            spare.store(0);
    }
}

std::uint32_t SharedKeyRecord::spareBoundByOther(unsigned keycode, pid_t owner) const
{
    return othersBinding(keycode, owner, slot_);
}
