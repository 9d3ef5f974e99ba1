// The lengths of files named by path, read from their status, for counts over many paths that
// come grouped by directory (the lines of a walk: a directory's files come together, a
// sub-directory's lines may come in between). Plain functions of the file system, no other
// folder's headers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace scan {

// Reads each length relative to the file's directory: a directory opened once (O_PATH, so only
// search permission is needed, as for a status read by full path) serves every following path
// in it. The 16 directories used last stay open, so a few serve nearly every path and each
// directory's full path is looked up once, not once per file. No file is ever opened, so FIFOs
// and devices cannot block a lookup.
//
// Not shared between threads: one object per thread, each with directories of its own. The
// directories close with the object. A directory is held by what it was when it was opened:
// paths through a directory renamed or replaced since then are read in the one held.
class FileLengths {
  public:
    FileLengths() = default;
    FileLengths(const FileLengths&) = delete;
    FileLengths& operator=(const FileLengths&) = delete;
    ~FileLengths();

    // The length of the regular file at `path` (its status read following links, as the walks
    // follow them), 0 for anything else (a directory, a FIFO, a socket, a device, a link to
    // nothing) and for an entry whose status cannot be read (missing, vanished, behind a
    // directory without search permission). `path` is full, or relative to the working
    // directory; a NUL must follow the view (path.data()[path.size()] == '\0').
    int64_t length(std::string_view path);

  private:
    struct Slot {
        std::string path;
        int fd = -1;
        uint64_t used = 0;
    };
    static constexpr size_t kSlots = 16;

    // An open descriptor of the directory `dir`, or -1 when it cannot be opened.
    int directory(std::string_view dir);

    std::vector<Slot> slots_;
    size_t last_ = 0;
    uint64_t clock_ = 0;
};

}  // namespace scan
