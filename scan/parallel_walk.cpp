// The walks and the listing on helper threads: the calling thread's side (the helpers' side is
// scan/tree_reader.h). docs/walks.md ("Walks on every core") has
// the design and its invariants; in short:
//
//  * A directory is a node, known by device and inode, so it is read once however many paths
//    lead to it. Helpers read a node's entries a batch (one getdents) at a time into a chunk
//    and resolve each entry with the system calls the one-thread walk makes for it, relative
//    to the node's open directory: whether it opens as a directory (then which node it is) and,
//    where the walk needs it, its status.
//  * The calling thread assembles the walk in the one-thread pre-order from the chunks. It
//    alone writes the echo, the counters and the pool, and it alone decides which node is
//    entered: the first path in pre-order enters, every later one is an entry that does not
//    open as a directory. Where the one-thread walk reaches entries by full path (below depth
//    kMaxOpenLevels) or a helper left an entry unresolved, the calling thread resolves it
//    itself, with the same calls the one-thread walk makes.
//  * Helpers read ahead in stack order: a node's next batch, with the directories found in a
//    batch on top of it, first one on top. So the read follows the pre-order the calling
//    thread wants, and whatever it waits for and no helper has begun, it reads itself.
//  * Bounds: the chunks not yet released are at most ReadAhead::bytes (helpers wait, the
//    calling thread never does); helpers hold at most a budget of directories open, and a
//    directory found beyond it is closed again and read once the calling thread gets there.
//  * Descriptors: where none is free, the calling thread gives back those it holds and opens
//    by full path, one descriptor at any depth; a directory even that cannot open is left out
//    and counted (LeftOut::no_descriptor), never taken for a file.
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "scan/echo.h"
#include "scan/parallel.h"
#include "scan/progress.h"
#include "scan/scan.h"
#include "scan/stamp.h"
#include "scan/tree_line.h"
#include "scan/tree_reader.h"
#include "scan/walk_rules.h"
#include "scan/workers.h"

namespace scan {
namespace {

using namespace reading;

// ---- the calling thread's walk ----

// What the calling thread makes of the tree: the echo and its counts, file lines or directory
// lines into the pool.
struct Outputs {
    TreeCounts* counts = nullptr;  // the counting walk, with its echo
    bool files = false;            // the file walk's lines
    bool directories = false;      // the directory walk's lines
    int64_t* entries = nullptr;    // of the lines
    char* pool = nullptr;
    int64_t capacity = 0;
    int64_t* used = nullptr;
    LeftOut* left_out = nullptr;            // entries left out, by why, when given
    std::vector<LineRef>* lines = nullptr;  // the lines stored, when given
};

class Assembly {
  public:
    Assembly(Reader& reader, const Outputs& out, Progress& progress)
        : reader_(reader), out_(out), progress_(progress) {
        if (out_.counts != nullptr) echo_ = std::make_unique<Echo>(progress_);
        if (out_.lines != nullptr) out_.lines->clear();
    }
    Assembly(const Assembly&) = delete;
    Assembly& operator=(const Assembly&) = delete;

    // Walks `path` as the one-thread walks do: 0 done, 1 the pool overflowed, -1 the walk path
    // was no directory (and the pool did not overflow), 2 the progress stopped it.
    int32_t walk(const char* path) {
        const size_t length = std::strlen(path);
        if (length + 1 > sizeof path_) return -1;
        std::memcpy(path_, path, length + 1);
        root_length_ = length;
        int fd = openat(AT_FDCWD, walk_root_target(path_), kOpenDirectory);
        const bool no_descriptor = fd < 0 && out_of_descriptors();
        struct stat st;
        if (fd >= 0 && fstat(fd, &st) != 0) {
            close(fd);
            fd = -1;
        }
        if (fd < 0) {
            if (no_descriptor && is_directory(AT_FDCWD, walk_root_target(path_)))
                left_out_no_descriptor();
            else
                not_a_directory_root();
            return overflowed_ ? 1 : -1;
        }
        const uint32_t root =
            reader_.adopt(fd, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), 1,
                          static_cast<uint32_t>(length));
        reader_.node(root).entered = true;
        if (enter(length)) frames_.push_back(Frame{root, 1, length});
        while (!frames_.empty() && !stopped_ && !halted_) step();
        while (!frames_.empty()) pop(false);
        return halted_ ? 2 : overflowed_ ? 1 : 0;
    }

  private:
    struct Frame {
        uint32_t node;
        int32_t depth;
        size_t length;  // of its path, the buffer's first bytes while it is walked
        Chunk* chunk = nullptr;
        char* at = nullptr;  // the next entry of the chunk
        uint32_t left = 0;   // entries left in it
        int fd = kNotTaken;  // this thread's descriptor of it, taken only when needed: its
                             // node's, lent, or one of its own; or kUnopenable
        bool lent = false;   // fd is the node's
    };

    // What stands in a frame's descriptor, or is returned for one, when there is none.
    static constexpr int kNotTaken = -1;      // not taken yet, or given back
    static constexpr int kUnopenable = -2;    // it no longer opens as the directory read
    static constexpr int kNoDescriptor = -3;  // none was free, even after giving back
    static constexpr int kOpened = 0;         // open_here: opened and given to its node

    static bool out_of_descriptors() { return errno == EMFILE || errno == ENFILE; }

    // Whether `target` (relative to `dirfd`, links followed) is a directory: what an entry is
    // when no descriptor is free to open it.
    static bool is_directory(int dirfd, const char* target) {
        struct stat st;
        return fstatat(dirfd, target, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }

    void step() {
        const size_t fi = frames_.size() - 1;
        Frame& f = frames_[fi];
        if (f.left == 0) {
            Chunk* c = reader_.take(f.node, f.chunk, f.depth, static_cast<uint32_t>(f.length),
                                    open_last_frame_, still_going_);
            if (c == nullptr) {
                if (!halted_) pop(true);  // its stream ended
                return;
            }
            if (f.chunk != nullptr) reader_.release(f.chunk);
            f.chunk = c;
            f.at = c->entries();
            f.left = c->count;
            return;
        }
        EntryHead* e = reinterpret_cast<EntryHead*>(f.at);
        f.at += entry_bytes(reader_.payload(), e->name_length);
        --f.left;
        visit(fi, e);
        // An echo that waited for standard output stops the walk when a look said so.
        if (!progress_.at(++visited_) || (echo_ != nullptr && echo_->stopped())) halted_ = true;
    }

    // A look at the progress while this thread waits for a helper.
    bool still_going() {
        if (!progress_.look_now(visited_)) halted_ = true;
        return !halted_;
    }

    // Leaves the directory of the last frame: its last chunk is freed once its stream has
    // ended; when the walk ends before, the reader frees what is left of it.
    void pop(bool finished) {
        Frame& f = frames_.back();
        if (!finished)
            reader_.keep_rest(f.node, f.chunk);
        else if (f.chunk != nullptr)
            reader_.release(f.chunk);
        if (f.lent)
            reader_.give_back(f.node);
        else if (f.fd >= 0)
            close(f.fd);
        frames_.pop_back();
    }

    // One entry of frame fi's directory, as the one-thread walks take it.
    void visit(size_t fi, EntryHead* e) {
        const Frame& f = frames_[fi];
        char* payload = payload_of(e);
        const char* name = payload + reader_.payload();
        const size_t name_length = e->name_length;
        if (f.length + 1 + name_length + 1 > sizeof path_) {  // the path does not fit
            if (out_.counts != nullptr || out_.files || e->type == DT_DIR) left_out();
            return;
        }
        path_[f.length] = '/';
        std::memcpy(path_ + f.length + 1, name, name_length + 1);
        const size_t child_length = f.length + 1 + name_length;

        // Below kMaxOpenLevels the one-thread walk reaches entries by full path.
        if (f.depth >= kMaxOpenLevels) {
            resolve_here(fi, e, AT_FDCWD, path_, child_length);
        } else if (e->kind == kUnresolved) {
            const int dirfd = frame_fd(fi);
            if (dirfd == kUnopenable)
                e->kind = kOther;
            else
                resolve_here(fi, e, dirfd, name, child_length);
        }
        // A directory no descriptor was free to open is left out, never taken for a file.
        if (e->kind == kUnresolved) {
            left_out_no_descriptor();
            return;
        }
        const bool enters = (e->kind & kDirectory) && !reader_.node(e->node).entered;
        const int opened =
            enters && reader_.unopened(e->node) ? open_here(fi, e, name, child_length) : kOpened;
        if (opened == kNoDescriptor) {
            left_out_no_descriptor();
            return;
        }

        if (out_.counts != nullptr) ++out_.counts->entries;
        if (enters && opened == kOpened) {
            reader_.node(e->node).entered = true;
            const int32_t depth = f.depth + 1;
            if (enter(child_length)) frames_.push_back(Frame{e->node, depth, child_length});
            return;
        }
        // Not entered: no directory, not openable, or entered before.
        if (out_.counts != nullptr) {
            echo_->line("FILE:", path_, child_length, "\n");
            ++out_.counts->fls;
        }
        if (out_.files && !files_stopped_ && (e->kind & kStatus)) store_line(payload, child_length);
    }

    // Opens the directory of entry `e` of frame fi's directory now, as the one-thread walk
    // opens it when it meets it, or by its full path when no descriptor is free, and gives it
    // to its node: kOpened. kUnopenable when it no longer opens as that directory (it went, or
    // a link now leads elsewhere): the entry is then not entered, so the directory keeps its
    // content for a later path to it. kNoDescriptor when no descriptor could be had.
    int open_here(size_t fi, const EntryHead* e, const char* name, size_t child_length) {
        const Node& node = reader_.node(e->node);
        const int dirfd = frame_fd(fi);
        int fd = dirfd >= 0 ? open_node_at(dirfd, name, node) : dirfd;
        if (fd == kNoDescriptor) fd = open_by_full_path(path_, node);
        if (fd < 0) return fd;
        reader_.adopt(fd, node.dev, node.ino, frames_[fi].depth + 1,
                      static_cast<uint32_t>(child_length));
        return kOpened;
    }

    // The entry resolved by this thread, its result written over the helper's; by its full
    // path when no descriptor was free (`dirfd` kNoDescriptor, or the calls refused for want
    // of one), once this thread gave back the descriptors it holds. Still unresolved only for
    // a directory no descriptor could be had for.
    void resolve_here(size_t fi, EntryHead* e, int dirfd, const char* target, size_t child_length) {
        Resolution r = dirfd == kNoDescriptor
                           ? Resolution{kUnresolved}
                           : resolve(dirfd, target, e->type, reader_.needs(), payload_of(e));
        if (r.kind == kUnresolved) {
            give_back_descriptors();
            r = resolve(AT_FDCWD, path_, e->type, reader_.needs(), payload_of(e));
        }
        // What could not be opened for want of a descriptor and is no directory (a link to a
        // file, say) is what the one-thread walk makes of it: an entry that is not entered.
        if (r.kind == kUnresolved && !is_directory(AT_FDCWD, path_)) r.kind = kOther;
        e->kind = r.kind;
        if (r.kind & kDirectory)
            e->node = reader_.adopt(r.fd, r.dev, r.ino, frames_[fi].depth + 1,
                                    static_cast<uint32_t>(child_length));
    }

    // Entering the directory whose path is the buffer's first `length` bytes: its echo line and
    // its directory-walk line. False when its entries are not walked.
    bool enter(size_t length) {
        if (out_.counts != nullptr) {
            echo_->line("FLDR:", path_, length, "/\n");
            ++out_.counts->fld;
        }
        if (out_.directories) {
            // A line that does not fit leaves the directory out, and everything below it.
            if (static_cast<int64_t>(length) + 2 > PATH_BUFFER_BYTES) {
                left_out();
                return false;
            }
            char* out = claim(static_cast<int64_t>(length) + 1);
            if (out == nullptr) return false;
            std::memcpy(out, path_, length);
            out[length] = '/';
            out[length + 1] = '\0';
        }
        return true;
    }

    // The walk path that does not open as a directory.
    void not_a_directory_root() {
        if (out_.counts != nullptr) {
            echo_->line("FILE:", path_, root_length_, "\n");
            ++out_.counts->fls;
        }
        struct stat st;
        if (out_.files && stat(walk_root_target(path_), &st) == 0)
            store_file(st.st_size, st.st_mtim.tv_sec, root_length_);
    }

    void store_file(int64_t size, int64_t mtime, size_t path_length) {
        char prefix[TREE_LINE_PREFIX_BYTES];
        format_file_line_prefix(size, mtime, prefix);
        store_line(prefix, path_length);
    }

    // The file line of the path in the buffer's first `path_length` bytes, after `prefix` (its
    // size, class and time).
    void store_line(const char* prefix, size_t path_length) {
        const int64_t length = TREE_LINE_PREFIX_BYTES + static_cast<int64_t>(path_length);
        if (length + 1 > PATH_BUFFER_BYTES) {  // the line would not fit its buffer
            left_out();
            return;
        }
        char* out = claim(length);
        if (out == nullptr) return;
        std::memcpy(out, prefix, TREE_LINE_PREFIX_BYTES);
        std::memcpy(out + TREE_LINE_PREFIX_BYTES, path_, path_length);
        out[length] = '\0';
    }

    void left_out() {
        if (out_.left_out != nullptr) ++out_.left_out->too_long;
    }

    void left_out_no_descriptor() {
        if (out_.left_out != nullptr) ++out_.left_out->no_descriptor;
    }

    // Counts a line of `length` bytes and returns where it goes, or nullptr when it does not
    // fit with one byte to spare: the pool's used bytes become 0 and no more lines are made.
    // The walk ends there, unless it also counts (then only its lines end).
    char* claim(int64_t length) {
        ++*out_.entries;
        if (*out_.used + length + 1 >= out_.capacity) {
            *out_.used = 0;
            if (out_.lines != nullptr) std::vector<LineRef>().swap(*out_.lines);
            overflowed_ = true;
            files_stopped_ = true;
            if (out_.counts == nullptr) stopped_ = true;
            return nullptr;
        }
        char* out = out_.pool + *out_.used;
        if (out_.lines != nullptr) out_.lines->push_back(LineRef{*out_.used, length + 1});
        *out_.used += length + 1;
        if (*out_.used >= populate_mark_) {
            // Every 2 MB of lines, the helpers are asked to fault in the next 16 MB.
            populate_mark_ = *out_.used + (int64_t{2} << 20);
            reader_.populate_ahead(
                out, out_.pool + std::min(out_.capacity, *out_.used + (int64_t{16} << 20)));
        }
        return out;
    }

    // This thread's own descriptor of frame fi's directory, opened as the one-thread walk
    // would have it open: the walk path by its path, a directory below a level that reaches
    // children by full path by its full path, any other relative to its parent's descriptor;
    // when no descriptor is free, by its full path once this thread gave back every descriptor
    // it holds. kUnopenable when it cannot be opened (or is no longer the directory read),
    // kNoDescriptor when no descriptor could be had (tried again at the next call).
    int frame_fd(size_t fi) {
        Frame& f = frames_[fi];
        if (f.fd == kNotTaken) {
            f.fd = reader_.borrow(f.node);
            f.lent = f.fd >= 0;
        }
        if (f.fd == kNotTaken) {
            const int fd = open_frame_directory(fi);
            if (fd == kNoDescriptor) return fd;
            f.fd = fd;
        }
        return f.fd;
    }

    // A new descriptor of frame fi's directory, as frame_fd opens it.
    int open_frame_directory(size_t fi) {
        const Frame& f = frames_[fi];
        char path[PATH_BUFFER_BYTES];
        std::memcpy(path, path_, f.length);
        path[f.length] = '\0';
        const char* full = fi == 0 ? walk_root_target(path) : path;
        const Node& node = reader_.node(f.node);
        int fd;
        if (fi == 0 || frames_[fi - 1].depth >= kMaxOpenLevels) {
            fd = open_node_at(AT_FDCWD, full, node);
        } else {
            const int dirfd = frame_fd(fi - 1);
            fd = dirfd >= 0 ? open_node_at(dirfd, path + frames_[fi - 1].length + 1, node) : dirfd;
        }
        if (fd == kNoDescriptor) fd = open_by_full_path(full, node);
        return fd;
    }

    // Opens `target` (relative to `dirfd`) as the directory `node` (its device and inode): its
    // descriptor, kUnopenable, or kNoDescriptor when the open was refused for want of one.
    static int open_node_at(int dirfd, const char* target, const Node& node) {
        const int fd = openat(dirfd, target, kOpenDirectory);
        if (fd < 0) return out_of_descriptors() ? kNoDescriptor : kUnopenable;
        struct stat st;
        if (fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_dev) != node.dev ||
            static_cast<uint64_t>(st.st_ino) != node.ino) {
            close(fd);
            return kUnopenable;
        }
        return fd;
    }

    // Where no descriptor is free: gives back every descriptor this thread holds, then opens
    // the full path `path` as the directory `node`. One descriptor serves, whatever the depth.
    int open_by_full_path(const char* path, const Node& node) {
        give_back_descriptors();
        return open_node_at(AT_FDCWD, path, node);
    }

    // Gives back the descriptors this thread holds: its frames' own and those their nodes lent
    // it (each is taken again when needed), and those its reading left to close. A deep walk
    // under a low limit of open files so goes on where the chain of its frames' descriptors
    // took every one.
    void give_back_descriptors() {
        for (Frame& f : frames_) {
            if (f.lent)
                reader_.give_back(f.node);
            else if (f.fd >= 0)
                close(f.fd);
            if (f.fd >= 0) f.fd = kNotTaken;
            f.lent = false;
        }
        reader_.close_own_surplus();
    }

    Reader& reader_;
    // What take() asks for while it waits: the last frame's directory, and a look.
    const std::function<int()> open_last_frame_ = [this] {
        return open_frame_directory(frames_.size() - 1);
    };
    const std::function<bool()> still_going_ = [this] { return still_going(); };
    const Outputs out_;
    Progress& progress_;
    int64_t visited_ = 0;  // entries visited, the count the progress is told
    std::unique_ptr<Echo> echo_;
    std::vector<Frame> frames_;
    char path_[PATH_BUFFER_BYTES];
    size_t root_length_ = 0;
    bool overflowed_ = false;
    bool files_stopped_ = false;  // no more lines: the pool overflowed
    bool stopped_ = false;        // the whole walk ends
    bool halted_ = false;         // the progress stopped the walk
    int64_t populate_mark_ = 0;   // the pool's used bytes at which to ask for more pages
};

int32_t walk_tree(Workers& workers, const char* path, Needs needs, const Outputs& out,
                  const ReadAhead& limits, Progress& progress) {
    load_local_zone();
    Reader reader(workers, needs,
                  out.counts == nullptr && out.directories ? Keep::Directories : Keep::Walked,
                  limits);
    Assembly assembly(reader, out, progress);
    return assembly.walk(path);
}

}  // namespace

int32_t count_walk(Workers& workers, const char* path, TreeCounts& counts, const ReadAhead& limits,
                   Progress& progress, LeftOut* left_out) {
    Outputs out;
    out.counts = &counts;
    out.left_out = left_out;
    return walk_tree(workers, path, Needs::Open, out, limits, progress);
}

int32_t file_walk(Workers& workers, const char* path, int64_t& entries, char* pool,
                  int64_t capacity, int64_t& used, const ReadAhead& limits, Progress& progress,
                  LeftOut* left_out, std::vector<LineRef>* lines) {
    const Outputs out{nullptr, true, false, &entries, pool, capacity, &used, left_out, lines};
    return walk_tree(workers, path, Needs::FileStatus, out, limits, progress);
}

int32_t directory_walk(Workers& workers, const char* path, int64_t& entries, char* pool,
                       int64_t capacity, int64_t& used, const ReadAhead& limits, Progress& progress,
                       LeftOut* left_out, std::vector<LineRef>* lines) {
    const Outputs out{nullptr, false, true, &entries, pool, capacity, &used, left_out, lines};
    return walk_tree(workers, path, Needs::Open, out, limits, progress);
}

int32_t count_and_file_walk(Workers& workers, const char* path, TreeCounts& counts,
                            int64_t& entries, char* pool, int64_t capacity, int64_t& used,
                            const ReadAhead& limits, Progress& progress, LeftOut* left_out,
                            std::vector<LineRef>* lines) {
    const Outputs out{&counts, true, false, &entries, pool, capacity, &used, left_out, lines};
    return walk_tree(workers, path, Needs::FileStatus, out, limits, progress);
}

namespace {

// Writes the directory record of `name` (shorter than its field) at `record`.
void put_record(char* record, char kind, int64_t size, const char* stamp, const char* name,
                size_t name_length) {
    record[DIR_RECORD_KIND] = kind;
    std::memcpy(record + DIR_RECORD_SIZE, &size, sizeof size);
    std::memcpy(record + DIR_RECORD_STAMP, stamp, STAMP_BYTES);
    char* name_field = record + DIR_RECORD_NAME;
    std::memcpy(name_field, name, name_length);
    // The rest of the name field is cleared so that no earlier scan shows through.
    std::memset(name_field + name_length, 0,
                static_cast<size_t>(DIR_RECORD_NAME_BYTES) - name_length);
}

// The listing's records from one chunk (entries resolved with Needs::ListStatus): false when
// the pool is full (then `used` is 0).
bool list_records(Chunk* chunk, int64_t& count, char* pool, int64_t capacity, int64_t& used) {
    const size_t payload = payload_bytes(Needs::ListStatus);
    char* at = chunk->entries();
    for (uint32_t k = 0; k < chunk->count; ++k) {
        EntryHead* e = reinterpret_cast<EntryHead*>(at);
        at += entry_bytes(payload, e->name_length);
        const char* status = payload_of(e);
        if (!(e->kind & kStatus) || status[kListKind] == 0) continue;  // none, or another kind
        // A name the record cannot hold with its NUL is left out rather than cut.
        if (e->name_length >= DIR_RECORD_NAME_BYTES) continue;
        if (used + DIR_RECORD_BYTES >= capacity) {
            used = 0;
            return false;
        }
        int64_t size;
        std::memcpy(&size, status + kListSize, sizeof size);
        put_record(pool + used, status[kListKind], size, status + kListStamp, status + payload,
                   e->name_length);
        used += DIR_RECORD_BYTES;
        ++count;
    }
    return true;
}

// The whole directory `fd` in one chunk, resolved on this thread, when its entries fit one
// batch; nullptr (and the stream rewound) when there are more.
Chunk* small_directory(int fd) {
    std::unique_ptr<uint64_t[]> buffer(new uint64_t[kBatchBytes / sizeof(uint64_t)]);
    char* dirents = reinterpret_cast<char*>(buffer.get());
    size_t filled = 0;
    for (;;) {
        if (kBatchBytes - filled < kRoomForAnEntry) {
            lseek(fd, 0, SEEK_SET);
            return nullptr;
        }
        const ssize_t got = getdents64(fd, dirents + filled, kBatchBytes - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // the end (a read error ends it too)
        filled += static_cast<size_t>(got);
    }
    const size_t payload = payload_bytes(Needs::ListStatus);
    Chunk* chunk = make_chunk(dirents, filled, payload, Keep::All);
    char* at = chunk->entries();
    for (uint32_t k = 0; k < chunk->count; ++k) {
        EntryHead* e = reinterpret_cast<EntryHead*>(at);
        at += entry_bytes(payload, e->name_length);
        e->kind =
            resolve(fd, payload_of(e) + payload, e->type, Needs::ListStatus, payload_of(e)).kind;
    }
    return chunk;
}

}  // namespace

int32_t list_directory(Workers& workers, const char* path, int64_t& count, char* pool,
                       int64_t capacity, int64_t& used, const ReadAhead& limits,
                       Progress& progress) {
    count = 0;
    used = 0;
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    load_local_zone();
    // A directory of a few hundred entries is listed on this thread: waking helpers would
    // cost more than its status lookups.
    if (Chunk* whole = small_directory(fd)) {
        const bool fits = list_records(whole, count, pool, capacity, used);
        free_chunk(whole);
        close(fd);
        return fits ? 0 : 1;
    }
    Reader reader(workers, Needs::ListStatus, Keep::All, limits);
    const uint32_t root = reader.adopt(fd, 0, 0, 1, 0);
    int32_t result = 0;
    Chunk* chunk = nullptr;
    // Looks at the progress while this thread waits for a helper; false stops the listing.
    const std::function<bool()> still_going = [&] {
        if (!progress.look_now(count)) result = 2;
        return result == 0;
    };
    const std::function<int()> no_descriptor = [] { return -1; };
    while (result == 0) {
        Chunk* next = reader.take(root, chunk, 1, 0, no_descriptor, still_going);
        if (next == nullptr) break;
        if (chunk != nullptr) reader.release(chunk);
        chunk = next;
        if (!list_records(chunk, count, pool, capacity, used))
            result = 1;
        else if (!progress.at(count))
            result = 2;
    }
    // The last chunk: freed here at the stream's end, with the reader after an overflow or
    // a stop.
    if (result == 0 && chunk != nullptr)
        reader.release(chunk);
    else
        reader.keep_rest(root, chunk);
    return result;
}

int unlisted_error(const char* path) {
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return errno;
    struct stat st;
    const int error = fstatat(fd, ".", &st, 0) != 0 ? errno : ENOENT;
    close(fd);
    return error;
}

int32_t list_way_up(const char* parent, int64_t& count, char* pool, int64_t capacity,
                    int64_t& used) {
    count = 0;
    used = 0;
    if (DIR_RECORD_BYTES >= capacity) return 1;
    struct stat st {};
    const bool known = stat(parent, &st) == 0;
    load_local_zone();
    char stamp[STAMP_BYTES];
    format_stamp(known ? st.st_mtim.tv_sec : 0, stamp);
    put_record(pool, 1, known ? st.st_size : 0, stamp, "..", 2);
    used = DIR_RECORD_BYTES;
    count = 1;
    return 0;
}

}  // namespace scan
