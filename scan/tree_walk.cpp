// The three tree walks: counting (with its echo to standard output), files, directories.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "scan/dir_entries.h"
#include "scan/echo.h"
#include "scan/entered_set.h"
#include "scan/reference.h"
#include "scan/scan.h"
#include "scan/stamp.h"
#include "scan/tree_line.h"
#include "scan/walk_rules.h"

namespace scan {
namespace {

// Where a level's children are reached: relative to its open directory by name, or, for a
// level that gave its descriptor back, from the current directory by full path.
struct Level {
    int fd;
    bool by_path;
};

// What the walks share: the path buffer, the entries of the open levels, the directories
// entered so far and the stop flag of an overflow. Each walk is one object, so each walk
// starts with no directory entered.
class Walk {
  protected:
    // Copies the walk path into the buffer; false when it does not fit with its NUL.
    bool set_root(const char* path) {
        const size_t length = std::strlen(path);
        if (length + 1 > sizeof path_) return false;
        std::memcpy(path_, path, length + 1);
        root_length_ = length;
        return true;
    }

    // Makes the buffer hold the child's full path: the parent's `parent_length` bytes, "/",
    // the name, NUL. False (buffer unchanged beyond the parent) when that does not fit.
    bool append(size_t parent_length, const char* name, size_t& child_length) {
        const size_t name_length = std::strlen(name);
        if (parent_length + 1 + name_length + 1 > sizeof path_) return false;
        path_[parent_length] = '/';
        std::memcpy(path_ + parent_length + 1, name, name_length + 1);
        child_length = parent_length + 1 + name_length;
        return true;
    }

    // The system call target for the child whose full path is in the buffer.
    const char* target(const Level& level, const char* name) const {
        return level.by_path ? path_ : name;
    }

    int open_directory(const Level& level, const char* name) const {
        return openat(level.fd, target(level, name), kOpenDirectory);
    }

    // Enters the open directory `fd` unless this walk has entered it before (same device and
    // inode), whichever way it was reached: a link or mount leading back to an ancestor, or to
    // itself, or to a directory walked already. So every directory is walked at most once and
    // a lattice of links, where the number of paths grows exponentially with depth, costs no
    // more than its directories.
    bool enter(int fd) {
        struct stat st;
        if (fstat(fd, &st) != 0) return false;
        return entered_.insert(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino));
    }

    // Opens the child (full path in the buffer) as a directory and enters it; -1 when it is
    // no directory, cannot be opened, or was entered before in this walk.
    int open_and_enter(const Level& level, const char* name) {
        const int fd = open_directory(level, name);
        if (fd >= 0 && !enter(fd)) {
            close(fd);
            return -1;
        }
        return fd;
    }

    // The same for the walk path itself ("/" for the empty walk path).
    int open_root() { return open_and_enter(Level{AT_FDCWD, false}, walk_root_target(path_)); }

    // Reads all entries of the entered directory `fd` (whose path is the buffer's first
    // `length` bytes) and calls visit(level, name, type, child_length) for each one but "."
    // and "..", with the child's full path in the buffer. Entries whose full path does not
    // fit are passed over. Closes `fd`. `name` is valid only until visit recurses.
    template <class Visit>
    void for_each_entry(int fd, int depth, size_t length, Visit&& visit) {
        const size_t begin = arena_end_;
        const size_t end = arena_.read_all(fd, begin);
        arena_end_ = end;
        Level level{fd, false};
        if (depth >= kMaxOpenLevels) {
            close(fd);
            level = Level{AT_FDCWD, true};
        }
        for (size_t at = begin; at < end && !stopped_;) {
            const uint16_t record = arena_.record_length(at);
            if (record == 0) break;
            const unsigned char type = arena_.type(at);
            const char* name = arena_.name(at);
            at += record;
            if (is_dot_or_dotdot(name)) continue;
            size_t child_length;
            if (!append(length, name, child_length)) continue;
            visit(level, name, type, child_length);
        }
        arena_end_ = begin;
        if (!level.by_path) close(fd);
    }

    char path_[PATH_BUFFER_BYTES];
    size_t root_length_ = 0;
    EntryArena arena_;
    size_t arena_end_ = 0;
    EnteredSet entered_;
    bool stopped_ = false;
};

// A walk that stores NUL-terminated lines into the pool under the overflow rule.
class StoringWalk : public Walk {
  public:
    StoringWalk(int64_t& entries, char* pool, int64_t capacity, int64_t& used)
        : entries_(entries), pool_(pool), capacity_(capacity), used_(used) {}

    int32_t result() const { return stopped_ ? 1 : 0; }

  protected:
    // Counts one line of `length` bytes (NUL not included) and returns where to write it, or
    // nullptr when it does not fit: then used becomes 0 and the walk stops.
    char* claim(int64_t length) {
        ++entries_;
        if (used_ + length + 1 >= capacity_) {
            used_ = 0;
            stopped_ = true;
            return nullptr;
        }
        char* out = pool_ + used_;
        used_ += length + 1;
        return out;
    }

  private:
    int64_t& entries_;
    char* pool_;
    int64_t capacity_;
    int64_t& used_;
};

// ---- counting walk ----

class CountingWalk : public Walk {
  public:
    CountingWalk(int64_t& entries, int64_t& fld, int64_t& fls)
        : entries_(entries), fld_(fld), fls_(fls) {}

    int32_t run(const char* path) {
        if (!set_root(path)) return -1;
        const int fd = open_root();
        if (fd < 0) {
            not_a_directory(root_length_);
            return -1;
        }
        directory(fd, root_length_, 1);
        return 0;
    }

  private:
    void not_a_directory(size_t length) {
        echo_.line("FILE:", path_, length, "\n");
        ++fls_;
    }

    void directory(int fd, size_t length, int depth) {
        echo_.line("FLDR:", path_, length, "/\n");
        ++fld_;
        for_each_entry(
            fd, depth, length,
            [&](const Level& level, const char* name, unsigned char type, size_t child_length) {
                ++entries_;
                // The stream's type tells a regular file, FIFO, socket or device
                // without opening it; links and unknown types are tried.
                if (may_be_directory(type)) {
                    const int child = open_and_enter(level, name);
                    if (child >= 0) {
                        directory(child, child_length, depth + 1);
                        return;
                    }
                }
                not_a_directory(child_length);
            });
    }

    int64_t& entries_;
    int64_t& fld_;
    int64_t& fls_;
    Echo echo_;
};

// ---- file walk ----

class FileWalk : public StoringWalk {
  public:
    using StoringWalk::StoringWalk;

    int32_t run(const char* path) {
        if (!set_root(path)) return -1;
        const int fd = open_root();
        if (fd >= 0) {
            directory(fd, root_length_, 1);
            return result();
        }
        struct stat st;
        if (stat(walk_root_target(path_), &st) == 0) store(st, root_length_);
        return result() == 1 ? 1 : -1;
    }

  private:
    void directory(int fd, size_t length, int depth) {
        for_each_entry(fd, depth, length,
                       [&](const Level& level, const char* name, unsigned char type,
                           size_t child_length) { visit(level, name, type, child_length, depth); });
    }

    void visit(const Level& level, const char* name, unsigned char type, size_t child_length,
               int depth) {
        struct stat st;
        bool have_status = false;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            // The status is needed anyway unless this is a directory: read it first.
            if (fstatat(level.fd, target(level, name), &st, 0) != 0) return;
            have_status = true;
            if (!S_ISDIR(st.st_mode)) {
                store(st, child_length);
                return;
            }
        }
        if (have_status || type == DT_DIR) {
            const int child = open_and_enter(level, name);
            if (child >= 0) {
                directory(child, child_length, depth + 1);
                return;
            }
        }
        // Not a directory, or one that cannot be opened or was entered before: a line
        // with its own status.
        if (!have_status && fstatat(level.fd, target(level, name), &st, 0) != 0) return;
        store(st, child_length);
    }

    void store(const struct stat& st, size_t path_length) {
        const int64_t length = TREE_LINE_PREFIX_BYTES + static_cast<int64_t>(path_length);
        if (length + 1 > PATH_BUFFER_BYTES) return;  // the line would not fit its buffer
        char* out = claim(length);
        if (out == nullptr) return;
        format_file_line_prefix(st.st_size, st.st_mtim.tv_sec, out);
        std::memcpy(out + TREE_LINE_PREFIX_BYTES, path_, path_length);
        out[length] = '\0';
    }
};

// ---- directory walk ----

class DirectoryWalk : public StoringWalk {
  public:
    using StoringWalk::StoringWalk;

    int32_t run(const char* path) {
        if (!set_root(path)) return -1;
        const int fd = open_root();
        if (fd < 0) return -1;
        directory(fd, root_length_, 1);
        return result();
    }

  private:
    void directory(int fd, size_t length, int depth) {
        // The line is the path and "/"; one that does not fit leaves the directory out, and
        // with it everything below (whose paths are longer still).
        if (static_cast<int64_t>(length) + 2 > PATH_BUFFER_BYTES) {
            close(fd);
            return;
        }
        char* out = claim(static_cast<int64_t>(length) + 1);
        if (out == nullptr) {
            close(fd);
            return;
        }
        std::memcpy(out, path_, length);
        out[length] = '/';
        out[length + 1] = '\0';
        for_each_entry(
            fd, depth, length,
            [&](const Level& level, const char* name, unsigned char type, size_t child_length) {
                if (!may_be_directory(type)) return;
                const int child = open_and_enter(level, name);
                if (child < 0) return;
                directory(child, child_length, depth + 1);
            });
    }
};

}  // namespace
}  // namespace scan

int32_t treedumpMORE(const char* path, int32_t, int32_t, int64_t& entries, int64_t& fld,
                     int64_t& fls) {
    scan::CountingWalk walk(entries, fld, fls);
    return walk.run(path);
}

int32_t treedumpPOOL(const char* path, int32_t, int32_t, int64_t& entries, char* pool,
                     int64_t capacity, int64_t& used) {
    scan::load_local_zone();
    scan::FileWalk walk(entries, pool, capacity, used);
    return walk.run(path);
}

int32_t treedumpPOOL_DIRonly(const char* path, int32_t, int32_t, int64_t& entries, char* pool,
                             int64_t capacity, int64_t& used) {
    scan::DirectoryWalk walk(entries, pool, capacity, used);
    return walk.run(path);
}
