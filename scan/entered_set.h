// The directories a tree walk has entered, known by device and inode, so that no walk enters
// one twice: a compact open-addressing hash set of (device, inode) pairs whose memory grows
// with the number of directories, never with the number of entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace scan {

// Mixes both halves of a directory's key into every bit, so that the sequential inode numbers
// of one file system spread over a table whose low bits pick the slot.
inline uint64_t directory_hash(uint64_t dev, uint64_t ino) {
    uint64_t h = ino ^ (dev * 0x9E3779B97F4A7C15ull);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

class EnteredSet {
  public:
    // Adds the pair; false when it was in the set already.
    bool insert(uint64_t dev, uint64_t ino);
    bool contains(uint64_t dev, uint64_t ino) const;
    // Pairs in the set.
    size_t size() const { return size_; }
    // Bytes the table holds (0 before the first insert).
    size_t bytes() const { return capacity_ * sizeof(Slot); }
    // Empties the set and gives its memory back.
    void clear();

  private:
    // (0, 0) marks an empty slot; the pair (0, 0) itself is kept in has_zero_.
    struct Slot {
        uint64_t dev;
        uint64_t ino;
    };
    size_t slot_of(uint64_t dev, uint64_t ino) const;
    void grow();

    std::unique_ptr<Slot[]> slots_;
    size_t capacity_ = 0;  // a power of two, or 0
    size_t size_ = 0;      // pairs in the table, (0, 0) included
    bool has_zero_ = false;
};

}  // namespace scan
