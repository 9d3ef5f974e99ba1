// The helpers' side of the walks and the listing on helper threads (scan/parallel.h):
// directories read ahead in batches into chunks, each entry resolved with the calls the
// one-thread walk makes for it, and the calling thread taking the chunks in stream order.
// Internal to scan/parallel_walk.cpp; docs/walks.md ("Walks on every core") has the design.
//
// The contract:
//  * A directory is a node, known by device and inode, read once however many paths reach it.
//    Its entries come in chunks, one per batch (one buffer of getdents), in stream order; a
//    chunk is published resolved (`ready`), and only the calling thread takes chunks.
//  * Every batch still to read is in one work list, in the pre-order the calling thread takes
//    them (see Reader). Helpers read its first batch; the calling thread reads the batch it
//    waits for when nobody has begun it, and otherwise the list's first batch while it waits.
//  * Read-ahead is bounded: chunks not yet released are at most ReadAhead::bytes (helpers
//    wait, the calling thread never does); helpers hold at most a budget of directories open
//    (none under a soft limit of open files below descriptor_reserve: then no thread opens a
//    directory while it resolves a batch, and the calling thread opens each as it enters it);
//    nothing is allocated per entry (chunks per batch, nodes in blocks of 1,024).
//  * The calling thread alone formats nothing but paths: helpers leave each entry's tree-line
//    prefix or listing stamp in its payload, fault in the pool's next pages and free the
//    chunks it released, so its own work per entry is a few copies.
//  * When the reader ends, every helper is idle again, every descriptor closed and every
//    chunk freed.
//
// A directory's life in the reader (a helper or the calling thread moves it on; `lent`,
// `entered` and `taken` are the calling thread's and run beside it):
//
//     met (Unopened) --- a helper found it with a descriptor to spare ---+
//       |                                                                |
//       | no descriptor to spare, or too deep: the calling               v
//       | thread opens it when it gets there             +---------> queued (Open): its next
//       |                                                |           batch in the work list
//       |                                                |                 | a thread takes it
//       +------------------------------------------------|---------------> v
//                                                        +--- full --- being read (Open)
//                                                                          | stream ended
//                                                                          v
//                                                                      Finished: closed once
//                                                                      its batches are resolved
//                                                                      and it is not lent
//
//     calling thread:  entered (the pre-order reaches it first) -> taken (its chunks in hand,
//                      released one by one) ; lent (its descriptor borrowed to resolve an entry
//                      itself, given back when it leaves the directory)
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "scan/dir_entries.h"
#include "scan/parallel.h"
#include "scan/scan.h"
#include "scan/spinning_mutex.h"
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
    return needs == Needs::FileStatus   ? (TREE_LINE_PREFIX_BYTES + 7) & ~size_t{7}
           : needs == Needs::ListStatus ? (kListKind + 1 + 7) & ~size_t{7}
                                        : 0;
}

// An entry's kind.
enum : uint8_t {
    kUnresolved = 0,  // not looked at: its node was deeper than kMaxOpenLevels, no
                      // descriptor was free, or none may be taken (a directory budget of 0)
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
    uint32_t bytes;                  // the whole allocation
    std::atomic<bool> ready{false};  // its entries are resolved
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
// of descriptors leaves the entry unresolved, for the calling thread to redo, and so does an
// open not tried because `may_open` is false.
Resolution resolve(int dirfd, const char* target, unsigned char type, Needs needs, char* payload,
                   bool may_open = true);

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
    Place work;                          // its next batch, in the work list while `queued`
    std::atomic<Chunk*> first{nullptr};  // written under the lock, read by the calling thread
    Chunk* tail = nullptr;
    int fd = -1;
    int32_t depth = 0;         // of the path it is read by (the walk path is 1)
    uint32_t path_length = 0;  // of that path
    uint32_t resolving = 0;    // its batches read but not yet resolved
    // Written under the lock; the calling thread also looks at it without (`unopened`, and
    // `take` at a stream's end): a node never goes back to Unopened, and a finished node's
    // chunks were all appended before it was marked finished.
    std::atomic<NodeState> state{NodeState::Unopened};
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
// helper adds others), and open-addressing tables of their indices, one per share of the keys'
// hashes. A table doubles when it is three quarters full, under the reader's lock; with one
// table, the doubling at 100,000 directories held every helper up for about 25 ms, with
// kShards each doubling moves a kShards-th of that.
class NodeTable {
  public:
    NodeTable();
    ~NodeTable();
    NodeTable(const NodeTable&) = delete;
    NodeTable& operator=(const NodeTable&) = delete;

    Node& operator[](uint32_t i) { return blocks_[i >> kShift][i & kMask]; }
    uint32_t size() const { return size_; }

    // The node of (dev, ino), and whether it was made now.
    std::pair<uint32_t, bool> find_or_add(uint64_t dev, uint64_t ino);

  private:
    static constexpr uint32_t kShift = 10;  // 1,024 nodes a block
    static constexpr uint32_t kMask = (1u << kShift) - 1;
    static constexpr uint32_t kMaxBlocks = 1u << 18;  // 268 million directories

    static constexpr int kShardBits = 6;
    static constexpr size_t kShards = size_t{1} << kShardBits;

    // A node's index + 1 (0: empty) and the low half of its key's hash, so a table doubles
    // without reading its nodes.
    struct Slot {
        uint32_t index = 0;
        uint32_t hash = 0;
    };
    struct Shard {
        std::unique_ptr<Slot[]> slots;
        size_t capacity = 0;
        size_t size = 0;
    };

    // The slot of `shard` holding (dev, ino) (hash `hash`), or the empty slot where it would go.
    size_t slot_of(const Shard& shard, uint64_t hash, uint64_t dev, uint64_t ino);
    static void grow(Shard& shard);

    Node** blocks_;
    Shard shards_[kShards];
    uint32_t size_ = 0;
};

// ---- the reader: helpers reading ahead, the calling thread taking chunks ----

// Directories a helper opens before it registers them (and closes those already known).
constexpr size_t kFoundGroup = 8;

// Batches read from the cache in a row that let one helper fewer read at once.
constexpr int kWarmBatches = 16;

class Reader {
  public:
    Reader(Workers& workers, Needs needs, Keep keep, const ReadAhead& limits);

    // Stops the helpers, then closes every descriptor and frees every chunk still held. A
    // helper in the middle of a batch leaves the rest of it unread and unresolved, so a walk
    // that stops early is not held up by a slow file system for more than a call.
    ~Reader();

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
    uint32_t adopt(int fd, uint64_t dev, uint64_t ino, int32_t depth, uint32_t path_length);

    // Whether nobody holds node `n` open and its stream was not read: a helper found it
    // when no descriptor was to spare. The calling thread then opens it itself before it
    // enters it, as the one-thread walk opens a directory when it meets it. Without the
    // lock: a helper may open the node meanwhile, which `adopt` then sees.
    bool unopened(uint32_t n) {
        return nodes_[n].state.load(std::memory_order_relaxed) == NodeState::Unopened;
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
    Chunk* take(uint32_t n, Chunk* previous, int32_t depth, uint32_t path_length,
                const std::function<int()>& open_directory,
                const std::function<bool()>& still_going);

    // Frees a chunk taken from a node. Its bytes leave the read-ahead count at once; helpers
    // waiting for room are woken when there is room again.
    // The chunk goes to a list that helpers free: a chunk was allocated by the thread that read
    // it, and freeing it on another thread takes that thread's allocator lock. While helpers
    // leave the list alone (they sleep), this thread frees it once it holds kFreedBytes.
    void release(Chunk* chunk);

    // Asks helpers to fault in the pages of [from, to) before this thread writes them (the
    // pool a walk fills from its start): a page the kernel clears on this thread's first write
    // holds up the whole walk, on a helper it costs a helper's time. Called again with a later
    // `to` as the pool fills; pages are faulted in as a write would, so what is written
    // meanwhile stays.
    void populate_ahead(char* from, char* to);

    // Where the walk ends before taking all of node `n`: `current` (its chunk in hand, or
    // nullptr when none was handed out yet) and what follows it are freed with the reader.
    void keep_rest(uint32_t n, Chunk* current);

    // The node's open descriptor lent to the calling thread (kept open until given back), or
    // -1 when it has none. So a directory the calling thread must reach into holds one
    // descriptor, not two.
    int borrow(uint32_t n);
    void give_back(uint32_t n);

    // Closes the descriptors the calling thread's own reading left to close at its next batch:
    // what it gives back when no descriptor is free.
    void close_own_surplus() { close_surplus(own_); }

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
        int64_t blocks_read = 0;  // the thread's block reads at the end of its last batch
    };

    // Frees the chunks released so far (the lock not held).
    void free_released();

    // Faults in the next pages of the pool that populate_ahead asked for, a huge page at most
    // (the lock held on entry and on return). False when there are none.
    bool populate_step(std::unique_lock<SpinningMutex>& lock);

    // With the lock held.
    void open_node(Node& node, int fd, int32_t depth, uint32_t path_length);

    // ---- the work list (the lock held) ----
    // Every batch there is to read, in the pre-order the calling thread takes them: a
    // directory's batch stands where the directory stands, the directories it holds are put
    // before its stand-in as they are found, in stream order, and the directory's next batch
    // right after it, so after everything those directories hold. Helpers read the first
    // batch of the list, the calling thread the one it waits for, so the reading stays just
    // ahead of the calling thread, and what is read ahead is what it takes next.

    void link_before(Place* at, Place* p);
    static void unlink(Place* p);

    // Lists node `i`'s next batch before `at`; wake_helpers after.
    void list_batch_before(Place* at, uint32_t i);

    // This thread takes node n's next batch: its stand-in takes the batch's place, or the
    // first place when the batch was not listed (a node the calling thread reads itself).
    void take_batch(uint32_t n, Scratch& scratch);

    // Wakes as many waiting helpers as there are new batches in the list. With the lock held.
    void wake_helpers(size_t batches) {
        for (int i = 0; i < idle_ && static_cast<size_t>(i) < batches; ++i) work_.notify_one();
    }

    // ---- how many helpers read at once (the lock held) ----
    // Helpers 0 .. reading_limit_ - 1 read; the others wait as spares. As many as the process
    // has CPUs while the tree is in the cache: more would only take turns on them (moving
    // between CPUs), and one put off its CPU while it holds the lock holds up every other.
    // A batch that had to read from the disk (this thread's block reads went up) lets one
    // more helper read, up to all of them, so more reads are in flight while helpers wait for
    // the disk; kWarmBatches batches in a row from the cache take one away again.
    static int64_t blocks_read();  // this thread's block reads so far
    void adapt_readers(bool from_disk);

    // The descriptor of a node whose stream has ended and whose batches are all resolved,
    // taken from it for closing; -1 while it is still needed. With the lock held.
    int descriptor_done(Node& node);

    // Bytes of chunks read and not yet released. With the lock held.
    size_t read_ahead() const { return outstanding_ - released_.load(); }

    // Waits for a helper to publish something (the lock held on entry and on return); after
    // kLookInterval without, asks `still_going()` with the lock let go. False: give up.
    bool wait_for_helper(std::unique_lock<SpinningMutex>& lock,
                         const std::function<bool()>& still_going);

    void wake_calling_thread() {
        if (calling_thread_waits_) taken_.notify_one();
    }

    // Closes the descriptors this thread no longer needs (the lock not held): each thread
    // does so at its next unlocking, so closing costs no extra taking of the lock.
    static void close_surplus(Scratch& scratch);

    // Gives each directory found its node. A new or unopened node keeps the descriptor while
    // helpers may hold more and its entries are worth reading ahead (depth and path length
    // as this path gives them), and its first batch is listed before the stand-in of the
    // batch that found it; otherwise the descriptor goes. With the lock held.
    void register_found(Scratch& scratch, int32_t depth, uint32_t path_length);

    // Reads node n's next batch and resolves it (the lock held on entry and on return; the
    // batch was taken by this thread: take_batch). The batch is read until the buffer is
    // full or the stream ends, so a small directory is read, resolved and published whole,
    // under the lock twice. A batch that fills the buffer takes its place in the node at
    // once and lists the next batch, so a large directory is read by one thread
    // while others resolve its earlier batches.
    // `still_going` (the calling thread's, nullptr for a helper) is asked now and then while
    // the batch is resolved; when it says false the rest of the batch stays unresolved.
    void read_batch(std::unique_lock<SpinningMutex>& lock, uint32_t n, Scratch& scratch,
                    const std::function<bool()>* still_going = nullptr);

    // Puts a chunk at the end of the node's list. With the lock held.
    void append(Node& node, Chunk* chunk);

    // Resolves the chunk's entries relative to the directory `fd` (the lock not held),
    // registering the directories found a few at a time, so few descriptors wait at once.
    void resolve_chunk(std::unique_lock<SpinningMutex>& lock, int fd, Chunk* chunk,
                       Scratch& scratch, int32_t depth, uint32_t path_length,
                       const std::function<bool()>* still_going);

    // Helper `index`: reads the first batch of the work list while the chunks read ahead stay
    // within the budget, until the walk ends.
    void help(int index);

    // Reads the first batch of the work list, if there is one (the lock held).
    bool read_first_batch(std::unique_lock<SpinningMutex>& lock, Scratch& scratch,
                          const std::function<bool()>* still_going = nullptr);

    Workers& workers_;
    const Needs needs_;
    const size_t payload_;
    const Keep keep_;
    const size_t byte_budget_;
    const int directory_budget_;  // 0: no thread opens a directory while it resolves a batch

    SpinningMutex mutex_;
    std::condition_variable_any work_;   // helpers: work in the list, or room in the budget
    std::condition_variable_any spare_;  // helpers past the reading limit: a higher limit
    std::condition_variable_any taken_;  // the calling thread: a chunk it waits for
    NodeTable nodes_;
    Place list_;                       // the work list's head: its first place and its last
    size_t listed_ = 0;                // batches in it
    size_t outstanding_ = 0;           // bytes of chunks read
    std::atomic<size_t> released_{0};  // bytes of chunks released by the calling thread
    std::atomic<bool> helpers_wait_for_room_{false};
    std::atomic<Chunk*> freed_{nullptr};   // released chunks, linked by `next`, to free
    std::atomic<size_t> freed_bytes_{0};   // their bytes
    std::atomic<uintptr_t> populated_{0};  // the pool's pages below are faulted in (0: none asked)
    uintptr_t populate_end_ = 0;           // ... and are to be up to here
    int open_directories_ = 0;
    int idle_ = 0;
    const int cpus_;     // the CPUs this process may use (at most the helpers)
    int reading_limit_;  // helpers that may read batches at once
    int warm_batches_ = 0;
    bool calling_thread_waits_ = false;
    bool stopping_ = false;
    std::atomic<bool> halting_{false};  // the walk ended: helpers leave their batch
    Scratch own_;                       // the calling thread's
};

}  // namespace scan::reading
