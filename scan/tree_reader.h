// The helpers' side of the walks and the listing on helper threads (scan/parallel.h):
// directories read ahead in batches into chunks, each entry resolved with the calls the
// one-thread walk makes for it, and the calling thread taking the chunks in stream order.
// Internal to scan/parallel_walk.cpp; ARCHITECTURE.md ("Walks on every core") has the design.
#pragma once

#include <dirent.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "scan/dir_entries.h"
#include "scan/entered_set.h"
#include "scan/parallel.h"
#include "scan/scan.h"
#include "scan/walk_rules.h"
#include "scan/workers.h"

namespace scan::reading {

// ---- entries and chunks ----

// What resolving an entry finds out, by the scan it serves.
enum class Needs : uint8_t {
    Open,        // counting and directory walks: whether it opens as a directory
    FileStatus,  // file walk: also the status of what is not entered, as a file-line prefix
    ListStatus,  // listing: the status of every entry, nothing opened
};

// Bytes after an entry's head for its status. The file walk's is the tree line's prefix (size,
// class and time, formatted by the thread that read the status); the listing's is the size,
// the 24-character time stamp and the kind (1 directory, 2 regular file, 0 other). So the
// calling thread formats no time: it only joins what the helpers formatted.
constexpr size_t kListSize = 0;
constexpr size_t kListStamp = 8;
constexpr size_t kListKind = kListStamp + STAMP_BYTES;
constexpr size_t payload_bytes(Needs needs) {
    return needs == Needs::FileStatus ? (TREE_LINE_PREFIX_BYTES + 7) & ~size_t{7}
           : needs == Needs::ListStatus ? (kListKind + 1 + 7) & ~size_t{7}
                                        : 0;
}

// An entry's kind.
enum : uint8_t {
    kUnresolved = 0,  // not looked at: its node was deeper than kMaxOpenLevels, or no
                      // descriptor was free
    kOther = 1,       // does not open as a directory
    kDirectory = 2,   // opened as a directory: `node` is that directory
    kStatus = 4,      // flag: the payload holds its status
};

struct EntryHead {
    uint32_t node;
    uint16_t name_length;
    uint8_t type;  // the stream's (DT_...)
    uint8_t kind;
};

inline size_t entry_bytes(size_t payload, size_t name_length) {
    return sizeof(EntryHead) + payload + ((name_length + 1 + 7) & ~size_t{7});
}
inline char* payload_of(EntryHead* e) {
    return reinterpret_cast<char*>(e + 1);
}

// One batch of a directory's entries, in stream order: heads, payloads and names, packed.
// `next` and `ready` are written under the reader's lock and read by the calling thread
// without it, so that taking a chunk that is ready costs no lock.
struct Chunk {
    Chunk(uint32_t entries_in, uint32_t bytes_in) : count(entries_in), bytes(bytes_in) {}
    std::atomic<Chunk*> next{nullptr};  // the node's next chunk, once there is one
    uint32_t count;
    uint32_t bytes;                     // the whole allocation
    std::atomic<bool> ready{false};     // its entries are resolved
    char* entries() { return reinterpret_cast<char*>(this + 1); }
};
static_assert(sizeof(Chunk) % 8 == 0);

inline void free_chunk(Chunk* chunk) {
    chunk->~Chunk();
    ::operator delete(chunk);
}

// Bytes asked of the kernel per batch: a few hundred entries, so one large directory is read
// by one thread while others resolve its earlier batches. A batch reads on while this much
// room is left, more than the largest entry takes.
constexpr size_t kBatchBytes = 32 * 1024;
constexpr size_t kRoomForAnEntry = 1024;

// Which entries of a batch a chunk keeps.
enum class Keep : uint8_t {
    All,          // the listing: "." and ".." too
    Walked,       // the walks: all but "." and ".."
    Directories,  // the directory walk: only what may be a directory
};

inline bool kept(Keep keep, const char* name, unsigned char type) {
    if (keep == Keep::All) return true;
    if (is_dot_or_dotdot(name)) return false;
    return keep == Keep::Walked || may_be_directory(type);
}

// The batch `dirents` (what getdents gave) as a chunk of the entries `keep` asks for.
Chunk* make_chunk(const char* dirents, size_t bytes, size_t payload, Keep keep);


// ---- resolving an entry ----

struct Resolution {
    uint8_t kind = kOther;
    int fd = -1;  // kDirectory: the open directory
    uint64_t dev = 0, ino = 0;
};

// The one-thread walks' calls for an entry of stream type `type`, reached as `target` from
// `dirfd`; the status goes to `payload`. The counting and directory walks try to open what
// may be a directory. The file walk reads the status of a link or an entry of unknown type
// first and opens it only when that says directory; it opens a directory and falls back to
// its status when that fails; other entries only get their status. An open refused for want
// of descriptors leaves the entry unresolved, for the calling thread to redo.
Resolution resolve(int dirfd, const char* target, unsigned char type, Needs needs,
                   char* payload);







// ---- nodes ----

enum class NodeState : uint8_t {
    Unopened,  // known, but no descriptor: read once the calling thread gets there
    Open,      // its descriptor is open and more batches may follow
    Finished,  // its stream has ended
};

// A place in the work list (see Reader): a node's next batch to read, or where a batch being
// read and resolved stands, before which the directories it finds are put.
struct Place {
    Place* prev = nullptr;
    Place* next = nullptr;
    uint32_t node = 0;
    bool batch = false;  // a node's next batch; otherwise a batch's stand-in
};

struct Node {
    uint64_t dev = 0, ino = 0;
    Place work;  // its next batch, in the work list while `queued`
    std::atomic<Chunk*> first{nullptr};  // written under the lock, read by the calling thread
    Chunk* tail = nullptr;
    int fd = -1;
    int32_t depth = 0;             // of the path it is read by (the walk path is 1)
    uint32_t path_length = 0;      // of that path
    uint32_t resolving = 0;        // its batches read but not yet resolved
    NodeState state = NodeState::Unopened;
    bool queued = false;   // its next batch is in the work list
    bool reading = false;  // a thread is reading its next batch
    bool lent = false;     // its descriptor serves the calling thread too: kept until returned
    // The calling thread's alone: it entered the node; it took chunks from it, and the first
    // of those it has not freed (freed when the reader ends).
    bool entered = false;
    bool taken = false;
    Chunk* kept = nullptr;
};

// Every directory met, by device and inode: nodes in blocks that never move (the table of
// blocks never moves either, so the calling thread may look at a node it was handed while a
// helper adds others), and an open-addressing table of their indices.
class NodeTable {
  public:
    // The table of blocks is mapped, not allocated and cleared: its pages cost nothing until a
    // block is added, so a walk of a few directories pays for one page.
    NodeTable()
        : blocks_(static_cast<Node**>(mmap(nullptr, kMaxBlocks * sizeof(Node*),
                                           PROT_READ | PROT_WRITE,
                                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0))) {
        if (blocks_ == MAP_FAILED) throw std::bad_alloc();
    }
    ~NodeTable() {
        for (uint32_t b = 0; b < kMaxBlocks && blocks_[b] != nullptr; ++b) delete[] blocks_[b];
        munmap(blocks_, kMaxBlocks * sizeof(Node*));
    }
    NodeTable(const NodeTable&) = delete;
    NodeTable& operator=(const NodeTable&) = delete;

    Node& operator[](uint32_t i) { return blocks_[i >> kShift][i & kMask]; }
    uint32_t size() const { return size_; }

    // The node of (dev, ino), and whether it was made now.
    std::pair<uint32_t, bool> find_or_add(uint64_t dev, uint64_t ino) {
        if (4 * (static_cast<size_t>(size_) + 1) > 3 * capacity_) grow();
        uint32_t& slot = slots_[slot_of(dev, ino)];
        if (slot != 0) return {slot - 1, false};
        if (size_ == kMaxBlocks << kShift) throw std::bad_alloc();
        const uint32_t index = size_++;
        if ((index & kMask) == 0) blocks_[index >> kShift] = new Node[kMask + 1];
        Node& node = (*this)[index];
        node.dev = dev;
        node.ino = ino;
        node.work.node = index;
        node.work.batch = true;
        slot = index + 1;
        return {index, true};
    }

  private:
    static constexpr uint32_t kShift = 10;  // 1,024 nodes a block
    static constexpr uint32_t kMask = (1u << kShift) - 1;
    static constexpr uint32_t kMaxBlocks = 1u << 18;  // 268 million directories

    // The slot holding (dev, ino)'s index + 1, or the empty slot (0) where it would go.
    size_t slot_of(uint64_t dev, uint64_t ino) {
        const size_t mask = capacity_ - 1;
        size_t at = static_cast<size_t>(directory_hash(dev, ino)) & mask;
        for (;;) {
            const uint32_t slot = slots_[at];
            if (slot == 0) return at;
            const Node& node = (*this)[slot - 1];
            if (node.dev == dev && node.ino == ino) return at;
            at = (at + 1) & mask;
        }
    }

    void grow() {
        capacity_ = capacity_ ? capacity_ * 2 : 1024;
        slots_.reset(new uint32_t[capacity_]());
        for (uint32_t i = 0; i < size_; ++i) {
            const Node& node = (*this)[i];
            slots_[slot_of(node.dev, node.ino)] = i + 1;
        }
    }

    Node** blocks_;
    std::unique_ptr<uint32_t[]> slots_;
    size_t capacity_ = 0;
    uint32_t size_ = 0;
};

// ---- the reader: helpers reading ahead, the calling thread taking chunks ----

// Directories a helper opens before it registers them (and closes those already known).
constexpr size_t kFoundGroup = 8;

// Released chunks the calling thread leaves to the helpers to free, at most.
constexpr size_t kFreedBytes = size_t{8} << 20;

// Faulting in the pool ahead of the calling thread: pages, and the huge pages it goes by.
constexpr uintptr_t kPageBytes = 4096;
constexpr uintptr_t kHugePageBytes = uintptr_t{2} << 20;
#ifdef MADV_POPULATE_WRITE
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23;  // Linux 5.14 and later
#endif
// False once the kernel refused it: then the calling thread's writes fault the pages in.
inline std::atomic<bool> populate_works{true};

// The longest the calling thread waits for a helper before it looks at its progress.
constexpr std::chrono::milliseconds kLookInterval{10};


// The calling thread's looks at its progress while it resolves a batch itself: every 16
// entries it reads a coarse clock, and asks `still_going` once 10 ms have passed since it
// last did (a slow file system must not hold the window). Helpers have none.
class Looks {
  public:
    explicit Looks(const std::function<bool()>* still_going) : still_going_(still_going) {
        if (still_going_ != nullptr) last_ = now();
    }
    bool still_going(uint32_t entry) {
        if (still_going_ == nullptr || (entry & 15) != 15) return true;
        const int64_t t = now();
        if (t - last_ < kInterval) return true;
        last_ = t;
        return (*still_going_)();
    }

  private:
    static constexpr int64_t kInterval = 10'000'000;  // nanoseconds
    static int64_t now() {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
        return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
    }
    const std::function<bool()>* still_going_;
    int64_t last_ = 0;
};

// Helpers may hold this many directories open: what the soft limit of open files leaves after
// room for the program (32), the calling thread's own descriptors (one per level it holds, at
// most kMaxOpenLevels) and each helper's directories in registration, halved for safety.
int directory_budget(int helpers);

class Reader {
  public:
    Reader(Workers& workers, Needs needs, Keep keep, const ReadAhead& limits)
        : workers_(workers),
          needs_(needs),
          payload_(payload_bytes(needs)),
          keep_(keep),
          byte_budget_(limits.bytes),
          directory_budget_(limits.directories > 0 ? limits.directories
                                                   : directory_budget(workers.size())) {
        list_.prev = list_.next = &list_;
        workers_.start([this](int) { help(); });
    }

    // Stops the helpers, then closes every descriptor and frees every chunk still held. A
    // helper in the middle of a batch leaves the rest of it unread and unresolved, so a walk
    // that stops early is not held up by a slow file system for more than a call.
    ~Reader() {
        halting_.store(true, std::memory_order_relaxed);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        work_.notify_all();
        workers_.finish();
        for (int fd : own_.surplus) close(fd);
        free_released();
        for (uint32_t i = 0; i < nodes_.size(); ++i) {
            Node& node = nodes_[i];
            for (Chunk* c = node.taken ? node.kept : node.first.load(); c != nullptr;) {
                Chunk* next = c->next.load();
                free_chunk(c);
                c = next;
            }
            if (node.fd >= 0) close(node.fd);
        }
    }

    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    size_t payload() const { return payload_; }
    Needs needs() const { return needs_; }

    // The node `i`. Its device, inode and `entered` flag may be read by the calling thread
    // without the lock (set before the node was handed out; `entered` is that thread's own).
    Node& node(uint32_t i) { return nodes_[i]; }

    // A directory the calling thread opened (the walk path, or an entry it resolved itself):
    // its node, which takes the descriptor unless the directory is open already (the
    // descriptor is then closed).
    uint32_t adopt(int fd, uint64_t dev, uint64_t ino, int32_t depth, uint32_t path_length) {
        int surplus = -1;
        uint32_t index;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto [i, made] = nodes_.find_or_add(dev, ino);
            index = i;
            Node& node = nodes_[i];
            if (node.state == NodeState::Unopened) {
                open_node(node, fd, depth, path_length);
                // The calling thread enters it next: it comes first.
                if (depth < kMaxOpenLevels) {
                    list_batch_before(list_.next, i);
                    wake_helpers(1);
                }
            } else {
                surplus = fd;
            }
        }
        if (surplus >= 0) close(surplus);
        return index;
    }

    // The chunk after `previous` of node `n` in stream order (its first chunk when `previous`
    // is nullptr), resolved; nullptr once its stream has ended. A chunk that is ready is taken
    // without the lock; otherwise this thread reads the batch itself when no helper has begun
    // it, or waits. `open_directory()` gives a new descriptor of the node when nobody holds one
    // (or -1), which is then read as reached at `depth` by a path of `path_length` bytes.
    // Chunks are given back with release(), each once this thread holds the one after it or
    // this returned nullptr after it (until then a helper may still link a chunk to it).
    // While it waits it calls `still_going()` (without the lock) every kLookInterval; when
    // that says false it gives up and returns nullptr (the stream has not ended then: the
    // chunk in hand goes to keep_rest, not release).
    template <class OpenDirectory, class StillGoing>
    Chunk* take(uint32_t n, Chunk* previous, int32_t depth, uint32_t path_length,
                OpenDirectory&& open_directory, StillGoing&& still_going) {
        Node& node = nodes_[n];
        node.taken = true;
        // Below kMaxOpenLevels a directory is read to its end before its first entry is taken,
        // so its descriptor is closed before the walk goes deeper (as the one-thread walk
        // closes it there), and no descriptor is held per level.
        const bool whole = depth >= kMaxOpenLevels;
        // What this thread reads itself, it resolves looking at its progress now and then.
        const std::function<bool()> looks(std::ref(still_going));
        auto after = [&] {
            return previous != nullptr ? previous->next.load(std::memory_order_acquire)
                                       : node.first.load(std::memory_order_acquire);
        };
        if (!whole) {
            Chunk* c = after();
            if (c != nullptr && c->ready.load(std::memory_order_acquire)) return c;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            Chunk* c = after();
            // While a helper reads or resolves what this thread waits for, it does a batch of
            // the helpers' work rather than sleep, when there is one.
            if (c != nullptr && !c->ready.load(std::memory_order_acquire)) {
                if (!read_first_batch(lock, own_, &looks) && !wait_for_helper(lock, still_going))
                    return nullptr;
                continue;
            }
            if (c != nullptr && (!whole || node.state == NodeState::Finished)) return c;
            if (node.reading) {
                if (!read_first_batch(lock, own_, &looks) && !wait_for_helper(lock, still_going))
                    return nullptr;
                continue;
            }
            if (node.state == NodeState::Finished) return nullptr;
            if (node.state == NodeState::Unopened) {
                lock.unlock();
                const int fd = open_directory();
                lock.lock();
                if (node.state != NodeState::Unopened) {  // a helper opened it meanwhile
                    if (fd >= 0) close(fd);
                    continue;
                }
                if (fd < 0) {
                    node.state = NodeState::Finished;
                    return nullptr;
                }
                open_node(node, fd, depth, path_length);
            }
            take_batch(n, own_);
            read_batch(lock, n, own_, &looks);
        }
    }

    // Frees a chunk taken from a node. Its bytes leave the read-ahead count at once; helpers
    // waiting for room are woken when there is room again.
    // The chunk goes to a list that helpers free: a chunk was allocated by the thread that read
    // it, and freeing it on another thread takes that thread's allocator lock. While helpers
    // leave the list alone (they sleep), this thread frees it once it holds kFreedBytes.
    void release(Chunk* chunk) {
        const size_t bytes = chunk->bytes;
        Chunk* head = freed_.load(std::memory_order_relaxed);
        do {
            chunk->next.store(head, std::memory_order_relaxed);
        } while (!freed_.compare_exchange_weak(head, chunk, std::memory_order_release,
                                               std::memory_order_relaxed));
        if (freed_bytes_.fetch_add(bytes, std::memory_order_relaxed) + bytes >= kFreedBytes)
            free_released();
        released_.fetch_add(bytes);
        if (helpers_wait_for_room_.load()) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (helpers_wait_for_room_.load() && read_ahead() < byte_budget_) {
                helpers_wait_for_room_.store(false);
                wake_helpers(listed_);
            }
        }
    }

    // Asks helpers to fault in the pages of [from, to) before this thread writes them (the
    // pool a walk fills from its start): a page the kernel clears on this thread's first write
    // holds up the whole walk, on a helper it costs a helper's time. Called again with a later
    // `to` as the pool fills; pages are faulted in as a write would, so what is written
    // meanwhile stays.
    void populate_ahead(char* from, char* to) {
        const uintptr_t end = reinterpret_cast<uintptr_t>(to) & ~(kPageBytes - 1);
        std::lock_guard<std::mutex> lock(mutex_);
        if (populated_.load(std::memory_order_relaxed) == 0)
            populated_.store((reinterpret_cast<uintptr_t>(from) + kPageBytes - 1) &
                                 ~(kPageBytes - 1),
                             std::memory_order_relaxed);
        if (end <= populate_end_) return;
        populate_end_ = end;
        if (idle_ > 0) work_.notify_one();
    }

    // Where the walk ends before taking all of node `n`: `current` (its chunk in hand, or
    // nullptr when none was handed out yet) and what follows it are freed with the reader.
    void keep_rest(uint32_t n, Chunk* current) {
        Node& node = nodes_[n];
        if (current == nullptr)
            node.taken = false;  // every chunk from its first
        else
            node.kept = current;
    }

    // The node's open descriptor lent to the calling thread (kept open until given back), or
    // -1 when it has none. So a directory the calling thread must reach into holds one
    // descriptor, not two.
    int borrow(uint32_t n) {
        std::lock_guard<std::mutex> lock(mutex_);
        Node& node = nodes_[n];
        if (node.fd < 0) return -1;
        node.lent = true;
        return node.fd;
    }
    void give_back(uint32_t n) {
        int done;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            Node& node = nodes_[n];
            node.lent = false;
            done = descriptor_done(node);
        }
        if (done >= 0) close(done);
    }

  private:
    struct Found {
        EntryHead* entry;
        int fd;
        uint64_t dev, ino;
    };
    // A thread's buffers, reused from batch to batch, and the place of the batch it reads.
    struct Scratch {
        std::unique_ptr<uint64_t[]> dirents{new uint64_t[kBatchBytes / sizeof(uint64_t)]};
        std::vector<Found> found;
        std::vector<int> surplus;
        Place place;
    };

    // Frees the chunks released so far (the lock not held).
    void free_released() {
        Chunk* c = freed_.exchange(nullptr, std::memory_order_acquire);
        size_t bytes = 0;
        while (c != nullptr) {
            Chunk* next = c->next.load(std::memory_order_relaxed);
            bytes += c->bytes;
            free_chunk(c);
            c = next;
        }
        freed_bytes_.fetch_sub(bytes, std::memory_order_relaxed);
    }

    // Faults in the next pages of the pool that populate_ahead asked for, a huge page at most
    // (the lock held on entry and on return). False when there are none.
    bool populate_step(std::unique_lock<std::mutex>& lock) {
        const uintptr_t at = populated_.load(std::memory_order_relaxed);
        if (at == 0 || at >= populate_end_ || !populate_works.load(std::memory_order_relaxed))
            return false;
        const uintptr_t step = std::min<uintptr_t>(kHugePageBytes - (at & (kHugePageBytes - 1)),
                                                   populate_end_ - at);
        populated_.store(at + step, std::memory_order_relaxed);
        lock.unlock();
        if (madvise(reinterpret_cast<void*>(at), step, kPopulateWrite) != 0 && errno == EINVAL)
            populate_works.store(false, std::memory_order_relaxed);  // a kernel without it
        lock.lock();
        return true;
    }

    // With the lock held.
    void open_node(Node& node, int fd, int32_t depth, uint32_t path_length) {
        node.fd = fd;
        node.state = NodeState::Open;
        node.depth = depth;
        node.path_length = path_length;
        ++open_directories_;
    }

    // ---- the work list (the lock held) ----
    // Every batch there is to read, in the pre-order the calling thread takes them: a
    // directory's batch stands where the directory stands, the directories it holds are put
    // before its stand-in as they are found, in stream order, and the directory's next batch
    // right after it, so after everything those directories hold. Helpers read the first
    // batch of the list, the calling thread the one it waits for, so the reading stays just
    // ahead of the calling thread, and what is read ahead is what it takes next.

    void link_before(Place* at, Place* p) {
        p->prev = at->prev;
        p->next = at;
        at->prev->next = p;
        at->prev = p;
    }
    static void unlink(Place* p) {
        p->prev->next = p->next;
        p->next->prev = p->prev;
        p->prev = p->next = nullptr;
    }

    // Lists node `i`'s next batch before `at`; wake_helpers after.
    void list_batch_before(Place* at, uint32_t i) {
        Node& node = nodes_[i];
        node.queued = true;
        link_before(at, &node.work);
        ++listed_;
    }

    // This thread takes node n's next batch: its stand-in takes the batch's place, or the
    // first place when the batch was not listed (a node the calling thread reads itself).
    void take_batch(uint32_t n, Scratch& scratch) {
        Node& node = nodes_[n];
        scratch.place.node = n;
        if (node.queued) {
            link_before(&node.work, &scratch.place);
            unlink(&node.work);
            node.queued = false;
            --listed_;
        } else {
            link_before(list_.next, &scratch.place);
        }
    }

    // Wakes as many waiting helpers as there are new batches on the stack. With the lock held.
    void wake_helpers(size_t batches) {
        for (int i = 0; i < idle_ && static_cast<size_t>(i) < batches; ++i) work_.notify_one();
    }

    // The descriptor of a node whose stream has ended and whose batches are all resolved,
    // taken from it for closing; -1 while it is still needed. With the lock held.
    int descriptor_done(Node& node) {
        if (node.state != NodeState::Finished || node.resolving != 0 || node.fd < 0 || node.lent)
            return -1;
        const int fd = node.fd;
        node.fd = -1;
        --open_directories_;
        return fd;
    }

    // Bytes of chunks read and not yet released. With the lock held.
    size_t read_ahead() const { return outstanding_ - released_.load(); }

    // Waits for a helper to publish something (the lock held on entry and on return); after
    // kLookInterval without, asks `still_going()` with the lock let go. False: give up.
    template <class StillGoing>
    bool wait_for_helper(std::unique_lock<std::mutex>& lock, StillGoing& still_going) {
        calling_thread_waits_ = true;
        const bool woken = taken_.wait_for(lock, kLookInterval) == std::cv_status::no_timeout;
        calling_thread_waits_ = false;
        if (woken) return true;
        lock.unlock();
        const bool go = still_going();
        lock.lock();
        return go;
    }

    void wake_calling_thread() {
        if (calling_thread_waits_) taken_.notify_one();
    }

    // Closes the descriptors this thread no longer needs (the lock not held): each thread
    // does so at its next unlocking, so closing costs no extra taking of the lock.
    static void close_surplus(Scratch& scratch) {
        for (int fd : scratch.surplus) close(fd);
        scratch.surplus.clear();
    }

    // Gives each directory found its node. A new or unopened node keeps the descriptor while
    // helpers may hold more and its entries are worth reading ahead (depth and path length
    // as this path gives them), and its first batch is listed before the stand-in of the
    // batch that found it; otherwise the descriptor goes. With the lock held.
    void register_found(Scratch& scratch, int32_t depth, uint32_t path_length) {
        size_t listed = 0;
        for (const Found& f : scratch.found) {
            const auto [i, made] = nodes_.find_or_add(f.dev, f.ino);
            f.entry->node = i;
            Node& child = nodes_[i];
            const int32_t child_depth = depth + 1;
            const uint32_t child_path = path_length + 1 + f.entry->name_length;
            if (made) {
                child.depth = child_depth;
                child.path_length = child_path;
            }
            if (child.state == NodeState::Unopened && open_directories_ < directory_budget_ &&
                child_depth < kMaxOpenLevels && child_path + 3 <= PATH_BUFFER_BYTES) {
                open_node(child, f.fd, child_depth, child_path);
                list_batch_before(&scratch.place, i);
                ++listed;
            } else {
                scratch.surplus.push_back(f.fd);
            }
        }
        scratch.found.clear();
        wake_helpers(listed);
    }

    // Reads node n's next batch and resolves it (the lock held on entry and on return; the
    // node was taken off the stack by this thread). The batch is read until the buffer is
    // full or the stream ends, so a small directory is read, resolved and published whole,
    // under the lock twice. A batch that fills the buffer takes its place in the node at
    // once and leaves the next batch on the stack, so a large directory is read by one thread
    // while others resolve its earlier batches.
    // `still_going` (the calling thread's, nullptr for a helper) is asked now and then while
    // the batch is resolved; when it says false the rest of the batch stays unresolved.
    void read_batch(std::unique_lock<std::mutex>& lock, uint32_t n, Scratch& scratch,
                    const std::function<bool()>* still_going = nullptr) {
        Node& node = nodes_[n];
        node.reading = true;
        const int fd = node.fd;
        const int32_t depth = node.depth;
        const uint32_t path_length = node.path_length;
        lock.unlock();
        close_surplus(scratch);
        char* dirents = reinterpret_cast<char*>(scratch.dirents.get());
        size_t filled = 0;
        bool ended = false;  // the stream's end, or a read error, which ends it too
        while (kBatchBytes - filled >= kRoomForAnEntry &&
               !halting_.load(std::memory_order_relaxed)) {
            const ssize_t got = getdents64(fd, dirents + filled, kBatchBytes - filled);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                ended = true;
                break;
            }
            filled += static_cast<size_t>(got);
        }
        if (filled == 0) ended = true;  // halted before a first read: its stream is left
        Chunk* chunk = filled > 0 ? make_chunk(dirents, filled, payload_, keep_) : nullptr;
        if (!ended) {
            lock.lock();
            node.reading = false;
            append(node, chunk);
            ++node.resolving;
            // The next batch, below the directories this one holds; the calling thread reads
            // a directory below kMaxOpenLevels whole itself.
            if (depth < kMaxOpenLevels) {
                list_batch_before(scratch.place.next, n);
                wake_helpers(1);
            }
            lock.unlock();
        }
        if (chunk != nullptr && depth < kMaxOpenLevels)
            resolve_chunk(lock, fd, chunk, scratch, depth, path_length, still_going);

        lock.lock();
        register_found(scratch, depth, path_length);
        unlink(&scratch.place);
        if (chunk != nullptr) chunk->ready.store(true, std::memory_order_release);
        if (ended) {
            node.reading = false;
            node.state = NodeState::Finished;
            if (chunk != nullptr) append(node, chunk);
        } else {
            --node.resolving;
        }
        const int done = descriptor_done(node);
        if (done >= 0) scratch.surplus.push_back(done);
        wake_calling_thread();
    }

    // Puts a chunk at the end of the node's list. With the lock held.
    void append(Node& node, Chunk* chunk) {
        if (node.tail != nullptr)
            node.tail->next.store(chunk, std::memory_order_release);
        else
            node.first.store(chunk, std::memory_order_release);
        node.tail = chunk;
        outstanding_ += chunk->bytes;
    }

    // Resolves the chunk's entries relative to the directory `fd` (the lock not held),
    // registering the directories found a few at a time, so few descriptors wait at once.
    void resolve_chunk(std::unique_lock<std::mutex>& lock, int fd, Chunk* chunk, Scratch& scratch,
                       int32_t depth, uint32_t path_length,
                       const std::function<bool()>* still_going) {
        Looks looks(still_going);
        char* at = chunk->entries();
        for (uint32_t k = 0; k < chunk->count; ++k) {
            // Halted, the rest of the batch stays unresolved.
            if (halting_.load(std::memory_order_relaxed) || !looks.still_going(k)) return;
            EntryHead* e = reinterpret_cast<EntryHead*>(at);
            at += entry_bytes(payload_, e->name_length);
            char* payload = payload_of(e);
            const Resolution r = resolve(fd, payload + payload_, e->type, needs_, payload);
            e->kind = r.kind;
            if (r.kind & kDirectory) {
                scratch.found.push_back(Found{e, r.fd, r.dev, r.ino});
                if (scratch.found.size() == kFoundGroup) {
                    lock.lock();
                    register_found(scratch, depth, path_length);
                    lock.unlock();
                    close_surplus(scratch);
                }
            }
        }
    }

    // A helper: reads the batch on top of the stack while the chunks read ahead stay within
    // the budget, until the walk ends.
    void help() {
        Scratch scratch;
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stopping_) {
            if (freed_.load(std::memory_order_relaxed) != nullptr) {
                lock.unlock();
                free_released();
                lock.lock();
                continue;
            }
            if (populate_step(lock)) continue;
            const bool no_room = read_ahead() >= byte_budget_;
            if (listed_ == 0 || no_room) {
                if (!scratch.surplus.empty()) {
                    lock.unlock();
                    close_surplus(scratch);
                    lock.lock();
                    continue;
                }
                if (no_room) {
                    // Told before looking again, so a release that makes room after the look
                    // wakes this helper (the calling thread looks at the flag after it counts).
                    helpers_wait_for_room_.store(true);
                    if (read_ahead() < byte_budget_) continue;
                }
                ++idle_;
                work_.wait(lock);
                --idle_;
                continue;
            }
            read_first_batch(lock, scratch);
        }
        lock.unlock();
        close_surplus(scratch);
    }

    // Reads the first batch of the work list, if there is one (the lock held).
    bool read_first_batch(std::unique_lock<std::mutex>& lock, Scratch& scratch,
                          const std::function<bool()>* still_going = nullptr) {
        // Only stand-ins of batches being read, one per thread at most, come before it.
        Place* p = list_.next;
        while (p != &list_ && !p->batch) p = p->next;
        if (p == &list_) return false;
        const uint32_t n = p->node;
        take_batch(n, scratch);
        read_batch(lock, n, scratch, still_going);
        return true;
    }

    Workers& workers_;
    const Needs needs_;
    const size_t payload_;
    const Keep keep_;
    const size_t byte_budget_;
    const int directory_budget_;

    std::mutex mutex_;
    std::condition_variable work_;   // helpers: work in the list, or room in the budget
    std::condition_variable taken_;  // the calling thread: a chunk it waits for
    NodeTable nodes_;
    Place list_;                     // the work list's head: its first place and its last
    size_t listed_ = 0;              // batches in it
    size_t outstanding_ = 0;              // bytes of chunks read
    std::atomic<size_t> released_{0};     // bytes of chunks released by the calling thread
    std::atomic<bool> helpers_wait_for_room_{false};
    std::atomic<Chunk*> freed_{nullptr};    // released chunks, linked by `next`, to free
    std::atomic<size_t> freed_bytes_{0};    // their bytes
    std::atomic<uintptr_t> populated_{0};   // the pool's pages below are faulted in (0: none asked)
    uintptr_t populate_end_ = 0;            // ... and are to be up to here
    int open_directories_ = 0;
    int idle_ = 0;
    bool calling_thread_waits_ = false;
    bool stopping_ = false;
    std::atomic<bool> halting_{false};  // the walk ended: helpers leave their batch
    Scratch own_;  // the calling thread's
};

}  // namespace scan::reading
