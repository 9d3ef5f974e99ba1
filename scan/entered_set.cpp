#include "scan/entered_set.h"

namespace scan {
namespace {

// Slots of the first table: 4 KB, enough for the directories of most walks.
constexpr size_t kFirstCapacity = 256;

}  // namespace

// The slot holding the pair, or the empty slot where it would go (linear probing; the table
// is never full, so the search ends).
size_t EnteredSet::slot_of(uint64_t dev, uint64_t ino) const {
    const size_t mask = capacity_ - 1;
    size_t at = static_cast<size_t>(directory_hash(dev, ino)) & mask;
    for (;;) {
        const Slot& s = slots_[at];
        if ((s.dev == dev && s.ino == ino) || (s.dev == 0 && s.ino == 0)) return at;
        at = (at + 1) & mask;
    }
}

bool EnteredSet::contains(uint64_t dev, uint64_t ino) const {
    if (dev == 0 && ino == 0) return has_zero_;
    if (capacity_ == 0) return false;
    const Slot& s = slots_[slot_of(dev, ino)];
    return s.dev == dev && s.ino == ino;
}

bool EnteredSet::insert(uint64_t dev, uint64_t ino) {
    if (dev == 0 && ino == 0) {
        if (has_zero_) return false;
        has_zero_ = true;
        ++size_;
        return true;
    }
    // At most three quarters of the slots in use after this insert.
    if (4 * (size_ + 1) > 3 * capacity_) grow();
    Slot& s = slots_[slot_of(dev, ino)];
    if (s.dev == dev && s.ino == ino) return false;
    s = Slot{dev, ino};
    ++size_;
    return true;
}

void EnteredSet::grow() {
    const size_t old_capacity = capacity_;
    std::unique_ptr<Slot[]> old = std::move(slots_);
    capacity_ = old_capacity ? old_capacity * 2 : kFirstCapacity;
    slots_.reset(new Slot[capacity_]());
    for (size_t i = 0; i < old_capacity; ++i) {
        const Slot& s = old[i];
        if (s.dev != 0 || s.ino != 0) slots_[slot_of(s.dev, s.ino)] = s;
    }
}

void EnteredSet::clear() {
    slots_.reset();
    capacity_ = 0;
    size_ = 0;
    has_zero_ = false;
}

}  // namespace scan
