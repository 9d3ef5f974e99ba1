// What every tree walk shares, the one-thread walks and the walks on helper threads alike, so
// that both reach the same directories by the same system calls.
#pragma once

#include <dirent.h>
#include <fcntl.h>

namespace scan {

// Opening as a directory: O_DIRECTORY makes the kernel refuse anything else during the path
// lookup, before a FIFO, socket or device could be opened (or block on); links are followed.
inline constexpr int kOpenDirectory = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// Levels up to this depth keep their directory open while their children are walked and
// reach the children relative to it. Deeper levels (only a tree nested hundreds of levels
// deep has them) close their directory once its entries are read and reach the children by
// full path, so a deep tree cannot run out of file descriptors. A directory at depth d (the
// walk path is depth 1) reaches its children by full path when d >= kMaxOpenLevels.
inline constexpr int kMaxOpenLevels = 200;

// Whether an entry of this stream type may be a directory (and so is tried as one): a
// directory, a link, or an entry whose type the file system does not report.
inline bool may_be_directory(unsigned char type) {
    return type == DT_DIR || type == DT_LNK || type == DT_UNKNOWN;
}

// What opening the walk path opens: the path itself, or "/" for the empty walk path (the walk
// of the root directory, whose lines start with "/" after the empty prefix).
inline const char* walk_root_target(const char* path) {
    return path[0] != '\0' ? path : "/";
}

}  // namespace scan
