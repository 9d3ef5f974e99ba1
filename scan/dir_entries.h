// Raw reading of a directory stream: every entry of an open directory, read in large batches
// straight from the kernel into a reusable buffer, with the entry's type as the stream
// reports it (so that no regular file has to be opened or examined to learn it is no
// directory).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace scan {

// A growing byte buffer used as a stack: each open directory level appends its entries and
// gives them back when it is done. Offsets stay valid when the buffer grows; pointers do not.
class EntryArena {
  public:
    // Appends every remaining entry of the open directory `fd`, starting at `begin` (the end
    // of the entries of the levels above); returns the new end. A read error ends the
    // directory: the entries read before it are kept.
    size_t read_all(int fd, size_t begin);

    // The entry at `offset` (between a begin and the end that read_all returned).
    uint16_t record_length(size_t offset) const;
    unsigned char type(size_t offset) const;  // DT_DIR, DT_REG, DT_LNK, DT_UNKNOWN, ...
    const char* name(size_t offset) const;    // NUL-terminated

  private:
    void grow(size_t at_least);
    std::unique_ptr<char[]> data_;
    size_t size_ = 0;
};

// True for "." and "..".
inline bool is_dot_or_dotdot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace scan
