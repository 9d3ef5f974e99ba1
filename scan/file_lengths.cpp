/*
 * Splits each path at its last slash and reads the file's status relative to a cached directory
 * descriptor, replacing the least recently used slot when the cache is full.
 */
#include "scan/file_lengths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace scan {

FileLengths::~FileLengths() {
    for (Slot& slot : slots_)
        if (slot.fd >= 0) close(slot.fd);
}

int64_t FileLengths::length(std::string_view path) {
    struct stat st {};
    const size_t slash = path.rfind('/');
    bool ok = false;
    if (slash == std::string_view::npos) {
        ok = stat(path.data(), &st) == 0;
    } else {
        // For "/a" the slash is at 0, so one character is kept and the directory is "/" rather
        // than empty.
        const int fd = directory(path.substr(0, slash == 0 ? 1 : slash));
        ok = fd >= 0 ? fstatat(fd, path.data() + slash + 1, &st, 0) == 0
                     : stat(path.data(), &st) == 0;
    }
    return ok && S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
}

int FileLengths::directory(std::string_view dir) {
    ++clock_;
    // The size check covers the first call, when last_ is 0 and there are no slots.
    if (last_ < slots_.size() && slots_[last_].path == dir) {
        slots_[last_].used = clock_;
        return slots_[last_].fd;
    }
    size_t victim = 0;
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].path == dir) {
            slots_[i].used = clock_;
            last_ = i;
            return slots_[i].fd;
        }
        if (slots_[i].used < slots_[victim].used) victim = i;
    }
    if (slots_.size() < kSlots) {
        slots_.emplace_back();
        victim = slots_.size() - 1;
    }
    Slot& slot = slots_[victim];
    if (slot.fd >= 0) close(slot.fd);
    slot.path.assign(dir);
    // A failed open is cached as -1 too, so later paths in that directory go straight to the
    // full-path stat until the slot is replaced.
    slot.fd = open(slot.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    slot.used = clock_;
    last_ = victim;
    return slot.fd;
}

}  // namespace scan
