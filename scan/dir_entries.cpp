/*
 * Packs the kernel's raw directory records end to end in one array, which a caller walks by adding
 * each record's length to its offset.
 */
#include "scan/dir_entries.h"

#include <dirent.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace scan {
namespace {

// Room asked of the kernel per read; a directory of a few hundred entries comes in one read.
constexpr size_t kReadBytes = 64 * 1024;

}  // namespace

void EntryArena::grow(size_t at_least) {
    // Doubling keeps copies rare: with 128 KB held and 160 KB asked for, the new size is 256 KB.
    size_t size = size_ ? size_ : kReadBytes * 2;
    while (size < at_least) size *= 2;
    std::unique_ptr<char[]> bigger(new char[size]);
    if (size_) std::memcpy(bigger.get(), data_.get(), size_);
    data_ = std::move(bigger);
    size_ = size;
}

size_t EntryArena::read_all(int fd, size_t begin) {
    size_t end = begin;
    for (;;) {
        // Checked before each read, because getdents64 fails when the next record does not fit,
        // which would end the directory early.
        if (size_ - end < kReadBytes) grow(end + kReadBytes);
        const ssize_t n = getdents64(fd, data_.get() + end, size_ - end);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        end += static_cast<size_t>(n);
    }
    return end;
}

uint16_t EntryArena::record_length(size_t offset) const {
    uint16_t length;
    // Copied out bytewise, since an offset in a char array need not be aligned for a uint16_t.
    std::memcpy(&length, data_.get() + offset + offsetof(struct dirent64, d_reclen), sizeof length);
    return length;
}

unsigned char EntryArena::type(size_t offset) const {
    return static_cast<unsigned char>(data_[offset + offsetof(struct dirent64, d_type)]);
}

const char* EntryArena::name(size_t offset) const {
    return data_.get() + offset + offsetof(struct dirent64, d_name);
}

}  // namespace scan
