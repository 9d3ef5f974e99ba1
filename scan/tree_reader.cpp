/*
 * Reads directories ahead of a tree walk: getdents64 fills a buffer, the kept names are packed
 * into a Chunk, and the entries are resolved by stat or open. The calling thread registers a
 * directory with adopt(), goes from chunk to chunk with take() and hands them back with release(),
 * while helpers loop in help() over a linked list of batches. One mutex guards that list, the node
 * table and the node states, and is let go while a directory is read or resolved. Chunks are
 * published through atomics, so take() can often do without the mutex.
 */
#include "scan/tree_reader.h"

#include <dirent.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <new>

#include "scan/entered_set.h"
#include "scan/stamp.h"
#include "scan/tree_line.h"

namespace scan::reading {

// Packs a getdents64 buffer into one allocation: the Chunk, then for each kept entry its head,
// `payload` bytes for resolve() to fill, and its name. Names are copied because the buffer serves
// the thread's next batch too. Entries start as kUnresolved, which is what they stay when a
// stopped walk never gets to them. A batch with nothing kept still gives a chunk, with count 0.
Chunk* make_chunk(const char* dirents, size_t bytes, size_t payload, Keep keep) {
    // Calls visit(name, type) for each record of the batch the walk keeps. Run twice: once to
    // size the chunk, once to fill it.
    auto each_kept = [&](auto&& visit) {
        for (size_t at = 0; at < bytes;) {
            uint16_t length;
            std::memcpy(&length, dirents + at + offsetof(struct dirent64, d_reclen), sizeof length);
            // A record of length 0 would leave `at` in place and loop forever.
            if (length == 0) break;
            const char* name = dirents + at + offsetof(struct dirent64, d_name);
            const auto type =
                static_cast<unsigned char>(dirents[at + offsetof(struct dirent64, d_type)]);
            at += length;
            if (kept(keep, name, type)) visit(name, type);
        }
    };
    uint32_t count = 0;
    size_t total = sizeof(Chunk);
    each_kept([&](const char* name, unsigned char) {
        total += entry_bytes(payload, std::strlen(name));
        ++count;
    });
    Chunk* chunk = new (::operator new(total)) Chunk(count, static_cast<uint32_t>(total));
    char* out = chunk->entries();
    each_kept([&](const char* name, unsigned char type) {
        const size_t name_length = std::strlen(name);
        EntryHead* e = reinterpret_cast<EntryHead*>(out);
        *e = EntryHead{0, static_cast<uint16_t>(name_length), type, kUnresolved};
        // The NUL goes along, so resolve_chunk() can hand the name in the chunk straight to the
        // system calls.
        std::memcpy(payload_of(e) + payload, name, name_length + 1);
        out += entry_bytes(payload, name_length);
    });
    return chunk;
}

namespace {

// NoDescriptor is kept apart from No: the entry is then left kUnresolved instead of being taken
// for something that is not a directory.
enum class Opened { Yes, No, NoDescriptor };

// Opens `target` (relative to `dirfd`) as a directory and reads its device and inode, as the
// one-thread walk enters a directory; `st` receives its status when asked for. Not tried when
// `may_open` is false, as if no descriptor were free.
Opened open_as_directory(int dirfd, const char* target, bool may_open, Resolution& r,
                         struct stat* st) {
    if (!may_open) return Opened::NoDescriptor;
    const int fd = openat(dirfd, target, kOpenDirectory);
    // EMFILE is the process's own limit, ENFILE the whole system's; other errors say something
    // about the entry itself.
    if (fd < 0) return errno == EMFILE || errno == ENFILE ? Opened::NoDescriptor : Opened::No;
    struct stat own;
    // Asked of the descriptor, not the name, so device and inode belong to the directory really
    // opened even if the name is replaced meanwhile.
    if (fstat(fd, &own) != 0) {
        close(fd);
        return Opened::No;
    }
    r.kind = kDirectory;
    r.fd = fd;
    r.dev = static_cast<uint64_t>(own.st_dev);
    r.ino = static_cast<uint64_t>(own.st_ino);
    if (st != nullptr) *st = own;
    return Opened::Yes;
}

void put_file_status(const struct stat& st, char* payload) {
    format_file_line_prefix(st.st_size, st.st_mtim.tv_sec, payload);
}

// Fills the list payload: size, stamp and kind. The size is copied bytewise, so its field needs no
// alignment. Kind 0 marks an entry that is neither a directory nor a regular file after following
// links.
void put_list_status(const struct stat& st, char* payload) {
    const int64_t size = st.st_size;
    std::memcpy(payload + kListSize, &size, sizeof size);
    format_stamp(st.st_mtim.tv_sec, payload + kListStamp);
    payload[kListKind] = S_ISDIR(st.st_mode) ? 1 : S_ISREG(st.st_mode) ? 2 : 0;
}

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
std::atomic<bool> populate_works{true};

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
        // Entries 15, 31, 47 and so on read the clock, so a batch of fewer than 16 entries never
        // asks.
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
// the walk's reserve (descriptor_reserve), halved for safety; none below the reserve, where
// helpers could take the descriptors the calling thread needs.
int directory_budget(int helpers) {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1024;
    const long long left = static_cast<long long>(limit.rlim_cur) - descriptor_reserve(helpers);
    if (left < 0) return 0;
    // With 600 descriptors left the helpers may hold 300 directories; with 0 to 8 left they still
    // get 4, and from 2048 on the cap of 1024 holds.
    return static_cast<int>(std::clamp<long long>(left / 2, 4, 1024));
}

}  // namespace

// Finds out about one entry what the walk needs, with as few system calls as its type allows. Open
// opens possible directories and reads no status for the payload; ListStatus reads the status and
// opens nothing; FileStatus does both. An entry that found no descriptor comes back as
// kUnresolved, whatever was already written to its payload.
Resolution resolve(int dirfd, const char* target, unsigned char type, Needs needs, char* payload,
                   bool may_open) {
    Resolution r;
    struct stat st;
    switch (needs) {
        case Needs::Open:
            if (may_be_directory(type) &&
                open_as_directory(dirfd, target, may_open, r, nullptr) == Opened::NoDescriptor)
                r.kind = kUnresolved;
            return r;
        case Needs::ListStatus:
            if (fstatat(dirfd, target, &st, 0) == 0) {
                put_list_status(st, payload);
                r.kind = kOther | kStatus;
            }
            return r;
        case Needs::FileStatus:
            // The type does not tell what a link leads to, so the status, which follows links,
            // comes first and an open is tried just for directories. If that open fails for
            // another reason than descriptors, the entry keeps its status and counts as one that
            // is not entered.
            if (type == DT_LNK || type == DT_UNKNOWN) {
                if (fstatat(dirfd, target, &st, 0) != 0) return r;  // no status: no line
                put_file_status(st, payload);
                if (S_ISDIR(st.st_mode) && open_as_directory(dirfd, target, may_open, r, nullptr) ==
                                               Opened::NoDescriptor) {
                    r.kind = kUnresolved;
                    return r;
                }
                r.kind |= kStatus;
                return r;
            }
            if (type == DT_DIR) {
                // A known directory is opened first: the fstat of its descriptor gives the status
                // too, which saves a call by name. One that refuses to open, for want of
                // permission say, falls through to the fstatat below and is treated like a file.
                const Opened opened = open_as_directory(dirfd, target, may_open, r, &st);
                if (opened == Opened::Yes) {
                    put_file_status(st, payload);
                    r.kind |= kStatus;
                    return r;
                }
                if (opened == Opened::NoDescriptor) {
                    r.kind = kUnresolved;
                    return r;
                }
            }
            if (fstatat(dirfd, target, &st, 0) == 0) {
                put_file_status(st, payload);
                r.kind = kOther | kStatus;
            }
            return r;
    }
    return r;
}

// The table of blocks is mapped, not allocated and cleared: its pages cost nothing until a
// block is added, so a walk of a few directories pays for one page.
NodeTable::NodeTable()
    : blocks_(static_cast<Node**>(mmap(nullptr, kMaxBlocks * sizeof(Node*), PROT_READ | PROT_WRITE,
                                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0))) {
    if (blocks_ == MAP_FAILED) throw std::bad_alloc();
}

NodeTable::~NodeTable() {
    // Blocks are added in order, so the first null pointer ends the used part of the table.
    for (uint32_t b = 0; b < kMaxBlocks && blocks_[b] != nullptr; ++b) delete[] blocks_[b];
    munmap(blocks_, kMaxBlocks * sizeof(Node*));
}

// Gives the index of the directory's node and whether it was made now. The hash's top bits choose
// the shard and its low bits the slot, so the entries of one shard do not crowd together in its
// slots. Nodes live in blocks that never move, so a Node reference stays good while the table
// grows.
std::pair<uint32_t, bool> NodeTable::find_or_add(uint64_t dev, uint64_t ino) {
    const uint64_t hash = directory_hash(dev, ino);
    Shard& shard = shards_[hash >> (64 - kShardBits)];
    // Keeps a quarter of the slots empty, without which slot_of() might never end. A shard of 64
    // slots that holds 48 entries grows to 128 before the next lookup; an unused shard, of
    // capacity 0, gets its first 64 here.
    if (4 * (shard.size + 1) > 3 * shard.capacity) grow(shard);
    Slot& slot = shard.slots[slot_of(shard, hash, dev, ino)];
    if (slot.index != 0) return {slot.index - 1, false};
    if (size_ == kMaxBlocks << kShift) throw std::bad_alloc();
    const uint32_t index = size_++;
    if ((index & kMask) == 0) blocks_[index >> kShift] = new Node[kMask + 1];
    Node& node = (*this)[index];
    node.dev = dev;
    node.ino = ino;
    node.work.node = index;
    node.work.batch = true;
    // Indexes are stored one higher, since 0 marks an empty slot: node 0 is stored as 1.
    slot = Slot{index + 1, static_cast<uint32_t>(hash)};
    ++shard.size;
    return {index, true};
}

// Linear probing from the hash's low bits, wrapping round by the mask, which needs a capacity that
// is a power of two. Returns the directory's slot, or the empty one where it belongs. The 32 hash
// bits kept in the slot spare a look at the node for nearly every other directory.
size_t NodeTable::slot_of(const Shard& shard, uint64_t hash, uint64_t dev, uint64_t ino) {
    const size_t mask = shard.capacity - 1;
    for (size_t at = static_cast<size_t>(hash) & mask;; at = (at + 1) & mask) {
        const Slot& slot = shard.slots[at];
        if (slot.index == 0) return at;
        if (slot.hash != static_cast<uint32_t>(hash)) continue;
        const Node& node = (*this)[slot.index - 1];
        if (node.dev == dev && node.ino == ino) return at;
    }
}

void NodeTable::grow(Shard& shard) {
    const size_t capacity = shard.capacity ? shard.capacity * 2 : 64;
    std::unique_ptr<Slot[]> slots(new Slot[capacity]());
    for (size_t i = 0; i < shard.capacity; ++i) {
        const Slot& slot = shard.slots[i];
        if (slot.index == 0) continue;
        // The stored 32 bits of the hash give the same starting slot as slot_of() while the
        // capacity is at most 2^32, so no node is read to move the slots.
        size_t at = slot.hash & (capacity - 1);
        while (slots[at].index != 0) at = (at + 1) & (capacity - 1);
        slots[at] = slot;
    }
    shard.slots = std::move(slots);
    shard.capacity = capacity;
}

// Takes over `fd`: the node keeps it, or it is closed here when the node was opened before.
// Returns the node's index for take(). A directory at kMaxOpenLevels or deeper is not listed for
// the helpers, because take() reads such a one whole by itself.
uint32_t Reader::adopt(int fd, uint64_t dev, uint64_t ino, int32_t depth, uint32_t path_length) {
    int surplus = -1;
    uint32_t index;
    {
        std::lock_guard<SpinningMutex> lock(mutex_);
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

Reader::Reader(Workers& workers, Needs needs, Keep keep, const ReadAhead& limits)
    : workers_(workers),
      needs_(needs),
      payload_(payload_bytes(needs)),
      keep_(keep),
      byte_budget_(limits.bytes),
      directory_budget_(limits.directories > 0 ? limits.directories
                                               : directory_budget(workers.size())),
      mutex_(Workers::affinity_cpus()),
      cpus_(std::min(workers.size(), Workers::affinity_cpus())),
      reading_limit_(cpus_) {
    // An empty ring that starts and ends at list_, so linking and unlinking have no null ends to
    // handle. It must stand before the helpers start, as they look at it at once.
    list_.prev = list_.next = &list_;
    workers_.start([this](int index) { help(index); });
}

Reader::~Reader() {
    // Set first and without the lock, so helpers in the middle of a batch break off their reading
    // and resolving early.
    halting_.store(true, std::memory_order_relaxed);
    {
        std::lock_guard<SpinningMutex> lock(mutex_);
        // Set under the lock: a helper that has just seen it false is then already waiting when
        // the notifications come, and cannot miss them.
        stopping_ = true;
    }
    work_.notify_all();
    spare_.notify_all();
    workers_.finish();
    for (int fd : own_.surplus) close(fd);
    free_released();
    for (uint32_t i = 0; i < nodes_.size(); ++i) {
        Node& node = nodes_[i];
        // A node the walk took chunks from is freed from `kept` on. Its `first` may point to a
        // chunk already released, whose `next` release() has reused for the list of freed chunks.
        for (Chunk* c = node.taken ? node.kept : node.first.load(); c != nullptr;) {
            Chunk* next = c->next.load();
            free_chunk(c);
            c = next;
        }
        if (node.fd >= 0) close(node.fd);
    }
}

// Returns the chunk after `previous`, or the first when it is null. Null means the directory's
// end, a failed open or a stop asked for by still_going. The caller must not release `previous`
// before this returns: its `next` is read here, and append() may still write to it. When nothing
// is ready, the calling thread helps with listed batches, waits, or opens and reads the directory
// itself.
Chunk* Reader::take(uint32_t n, Chunk* previous, int32_t depth, uint32_t path_length,
                    const std::function<int()>& open_directory,
                    const std::function<bool()>& still_going) {
    Node& node = nodes_[n];
    node.taken = true;
    // Below kMaxOpenLevels a directory is read to its end before its first entry is taken,
    // so its descriptor is closed before the walk goes deeper (as the one-thread walk
    // closes it there), and no descriptor is held per level.
    const bool whole = depth >= kMaxOpenLevels;
    auto after = [&] {
        return previous != nullptr ? previous->next.load(std::memory_order_acquire)
                                   : node.first.load(std::memory_order_acquire);
    };
    if (!whole) {
        Chunk* c = after();
        // Acquire pairs with the release store in read_batch(): once `ready` is seen, the entries'
        // kinds, payloads and node indexes are visible too.
        if (c != nullptr && c->ready.load(std::memory_order_acquire)) return c;
        // A finished node's chunks were all appended before it was marked finished.
        if (c == nullptr && node.state.load(std::memory_order_acquire) == NodeState::Finished &&
            after() == nullptr)
            return nullptr;
    }
    std::unique_lock<SpinningMutex> lock(mutex_);
    // Each turn looks at everything again, because the lock was let go since the last one and a
    // helper may have opened, read or finished the node.
    for (;;) {
        Chunk* c = after();
        // While a helper reads or resolves what this thread waits for, it does a batch of
        // the helpers' work rather than sleep, when there is one.
        if (c != nullptr && !c->ready.load(std::memory_order_acquire)) {
            if (!read_first_batch(lock, own_, &still_going) && !wait_for_helper(lock, still_going))
                return nullptr;
            continue;
        }
        if (c != nullptr && (!whole || node.state == NodeState::Finished)) return c;
        if (node.reading) {
            if (!read_first_batch(lock, own_, &still_going) && !wait_for_helper(lock, still_going))
                return nullptr;
            continue;
        }
        if (node.state == NodeState::Finished) return nullptr;
        if (node.state == NodeState::Unopened) {
            // Opening can be slow, so the helpers are not kept from the lock meanwhile.
            lock.unlock();
            const int fd = open_directory();
            lock.lock();
            if (node.state != NodeState::Unopened) {  // a helper opened it meanwhile
                if (fd >= 0) close(fd);
                continue;
            }
            if (fd < 0) {
                // Marked finished, so a later take() of this node ends at once instead of trying
                // the open again.
                node.state = NodeState::Finished;
                return nullptr;
            }
            open_node(node, fd, depth, path_length);
        }
        take_batch(n, own_);
        read_batch(lock, n, own_, &still_going);
    }
}

void Reader::release(Chunk* chunk) {
    // Read before the push: once the chunk is on the list, a helper may free it.
    const size_t bytes = chunk->bytes;
    Chunk* head = freed_.load(std::memory_order_relaxed);
    do {
        chunk->next.store(head, std::memory_order_relaxed);
    } while (!freed_.compare_exchange_weak(head, chunk, std::memory_order_release,
                                           std::memory_order_relaxed));
    if (freed_bytes_.fetch_add(bytes, std::memory_order_relaxed) + bytes >= kFreedBytes)
        free_released();
    // Counted before the flag is read, while a helper sets the flag before it reads the count.
    // Whichever comes second sees the other's write, so a helper cannot sleep through the room
    // made here.
    released_.fetch_add(bytes);
    if (helpers_wait_for_room_.load()) {
        std::lock_guard<SpinningMutex> lock(mutex_);
        if (helpers_wait_for_room_.load() && read_ahead() < byte_budget_) {
            helpers_wait_for_room_.store(false);
            wake_helpers(listed_);
        }
    }
}

// Extends the range of the pool that helpers fault in. The start is rounded up to a page and the
// end down: from 0x1001 to 0x5800 gives 0x2000 to 0x5000. `from` counts on the first call alone;
// later calls can just move the end forward.
void Reader::populate_ahead(char* from, char* to) {
    const uintptr_t end = reinterpret_cast<uintptr_t>(to) & ~(kPageBytes - 1);
    std::lock_guard<SpinningMutex> lock(mutex_);
    if (populated_.load(std::memory_order_relaxed) == 0)
        populated_.store((reinterpret_cast<uintptr_t>(from) + kPageBytes - 1) & ~(kPageBytes - 1),
                         std::memory_order_relaxed);
    if (end <= populate_end_) return;
    populate_end_ = end;
    if (idle_ > 0) work_.notify_one();
}

// Notes which chunks of a directory the walk leaves are still to be freed by the destructor: those
// from `current` on, or all of them when it is null. No lock is needed, as helpers touch neither
// `taken` nor `kept`.
void Reader::keep_rest(uint32_t n, Chunk* current) {
    Node& node = nodes_[n];
    if (current == nullptr)
        node.taken = false;  // every chunk from its first
    else
        node.kept = current;
}

// Lends the directory's descriptor, or gives -1 when it has none open. While `lent` is set,
// descriptor_done() does not give it up for closing, so give_back() must follow.
int Reader::borrow(uint32_t n) {
    std::lock_guard<SpinningMutex> lock(mutex_);
    Node& node = nodes_[n];
    if (node.fd < 0) return -1;
    node.lent = true;
    return node.fd;
}

void Reader::give_back(uint32_t n) {
    int done;
    {
        std::lock_guard<SpinningMutex> lock(mutex_);
        Node& node = nodes_[n];
        node.lent = false;
        // The reading may have finished during the loan; then nobody else will close the
        // descriptor, and it is done here, outside the lock.
        done = descriptor_done(node);
    }
    if (done >= 0) close(done);
}

void Reader::free_released() {
    // Takes the whole list in one exchange, so threads that free side by side never hold the same
    // chunk.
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

// Faults in one step of the pool and says whether it did; the lock was then let go, so the caller
// must look at its state again. The step is claimed before the lock goes, which lets several
// helpers work on different steps at once.
bool Reader::populate_step(std::unique_lock<SpinningMutex>& lock) {
    const uintptr_t at = populated_.load(std::memory_order_relaxed);
    if (at == 0 || at >= populate_end_ || !populate_works.load(std::memory_order_relaxed))
        return false;
    // Steps end at huge page borders: from 3 MiB the first goes 1 MiB to 4 MiB, the following ones
    // 2 MiB each, the last up to populate_end_.
    const uintptr_t step =
        std::min<uintptr_t>(kHugePageBytes - (at & (kHugePageBytes - 1)), populate_end_ - at);
    populated_.store(at + step, std::memory_order_relaxed);
    lock.unlock();
    if (madvise(reinterpret_cast<void*>(at), step, kPopulateWrite) != 0 && errno == EINVAL)
        populate_works.store(false, std::memory_order_relaxed);  // a kernel without it
    lock.lock();
    return true;
}

// Gives the node its descriptor and counts it, with the mutex held; descriptor_done() takes it off
// the count again. The budget is not checked here but in register_found(), so the calling thread
// can open a directory even when the helpers' share is used up.
void Reader::open_node(Node& node, int fd, int32_t depth, uint32_t path_length) {
    node.fd = fd;
    node.state = NodeState::Open;
    node.depth = depth;
    node.path_length = path_length;
    ++open_directories_;
}

void Reader::link_before(Place* at, Place* p) {
    p->prev = at->prev;
    p->next = at;
    at->prev->next = p;
    at->prev = p;
}

void Reader::unlink(Place* p) {
    p->prev->next = p->next;
    p->next->prev = p->prev;
    p->prev = p->next = nullptr;
}

// Lists the node's next batch. A node has one place, so it must not be listed already.
void Reader::list_batch_before(Place* at, uint32_t i) {
    Node& node = nodes_[i];
    node.queued = true;
    link_before(at, &node.work);
    ++listed_;
}

void Reader::take_batch(uint32_t n, Scratch& scratch) {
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

// Hands out the descriptor for closing once nothing uses it: the stream is at its end, no batch is
// being resolved relative to it and it is not lent. Otherwise -1. The caller closes it after
// letting go of the lock.
int Reader::descriptor_done(Node& node) {
    if (node.state != NodeState::Finished || node.resolving != 0 || node.fd < 0 || node.lent)
        return -1;
    const int fd = node.fd;
    node.fd = -1;
    --open_directories_;
    return fd;
}

// Sleeps until woken or kLookInterval has passed, and returns false when the walk must stop. A
// wake-up without cause does no harm, as take() checks everything again. still_going runs without
// the lock, since it may take long and helpers must go on.
bool Reader::wait_for_helper(std::unique_lock<SpinningMutex>& lock,
                             const std::function<bool()>& still_going) {
    calling_thread_waits_ = true;
    const bool woken = taken_.wait_for(lock, kLookInterval) == std::cv_status::no_timeout;
    calling_thread_waits_ = false;
    if (woken) return true;
    lock.unlock();
    const bool go = still_going();
    lock.lock();
    return go;
}

void Reader::close_surplus(Scratch& scratch) {
    for (int fd : scratch.surplus) close(fd);
    scratch.surplus.clear();
}

// Links the directories found so far to their nodes, with the mutex held. One not opened yet is
// listed for reading if budget, depth and path length allow. Otherwise its descriptor becomes
// surplus, and an unopened node waits for take() to open it.
void Reader::register_found(Scratch& scratch, int32_t depth, uint32_t path_length) {
    size_t listed = 0;
    for (const Found& f : scratch.found) {
        const auto [i, made] = nodes_.find_or_add(f.dev, f.ino);
        f.entry->node = i;
        Node& child = nodes_[i];
        const int32_t child_depth = depth + 1;
        // The parent's path, a slash and the name: "/home/user" (10) with "src" (3) gives 14.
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

// Reads and resolves one batch of node `n`, which take_batch() must have taken. Enters and returns
// with the lock held, but works without it. If the stream goes on, the chunk is appended
// unresolved and the next batch listed, so another thread can read on while this one resolves. A
// null still_going means the thread is a helper.
void Reader::read_batch(std::unique_lock<SpinningMutex>& lock, uint32_t n, Scratch& scratch,
                        const std::function<bool()>* still_going) {
    Node& node = nodes_[n];
    // Keeps other threads off the stream: getdents64 moves the position of the descriptor they
    // share.
    node.reading = true;
    const int fd = node.fd;
    const int32_t depth = node.depth;
    const uint32_t path_length = node.path_length;
    lock.unlock();
    close_surplus(scratch);
    const bool helper = still_going == nullptr;
    char* dirents = reinterpret_cast<char*>(scratch.dirents.get());
    size_t filled = 0;
    bool ended = false;  // the stream's end, or a read error, which ends it too
    // Stops while an entry still fits: with too little room getdents64 fails, and that would pass
    // for the end of the directory.
    while (kBatchBytes - filled >= kRoomForAnEntry && !halting_.load(std::memory_order_relaxed)) {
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
        // Appended before it is resolved: the next batch may be done sooner on another thread, and
        // its chunk must still come after this one.
        append(node, chunk);
        // Keeps the descriptor open for resolving by name, now that `reading` no longer does.
        ++node.resolving;
        // The next batch, below the directories this one holds; the calling thread reads
        // a directory below kMaxOpenLevels whole itself.
        if (depth < kMaxOpenLevels) {
            list_batch_before(scratch.place.next, n);
            wake_helpers(1);
        }
        lock.unlock();
    }
    // At kMaxOpenLevels and deeper the entries stay kUnresolved, so no descriptors of their
    // children are opened ahead.
    if (chunk != nullptr && depth < kMaxOpenLevels)
        resolve_chunk(lock, fd, chunk, scratch, depth, path_length, still_going);
    // The thread's block reads since its last batch: a helper reads nothing else meanwhile.
    bool from_disk = false;
    if (helper) {
        const int64_t blocks = blocks_read();
        from_disk = blocks != scratch.blocks_read;
        scratch.blocks_read = blocks;
    }

    lock.lock();
    if (helper) adapt_readers(from_disk);
    register_found(scratch, depth, path_length);
    unlink(&scratch.place);
    // Comes after register_found(), which writes the entries' node indexes; from here on the
    // calling thread may read the chunk without the lock.
    if (chunk != nullptr) chunk->ready.store(true, std::memory_order_release);
    if (ended) {
        node.reading = false;
        if (chunk != nullptr) append(node, chunk);
        // Stored after the last chunk is appended, as take() relies on when it sees Finished
        // without the lock.
        node.state.store(NodeState::Finished, std::memory_order_release);
    } else {
        --node.resolving;
    }
    const int done = descriptor_done(node);
    if (done >= 0) scratch.surplus.push_back(done);
    wake_calling_thread();
}

int64_t Reader::blocks_read() {
    struct rusage usage;
    return getrusage(RUSAGE_THREAD, &usage) == 0 ? usage.ru_inblock : 0;
}

// Fits the number of reading helpers to where the data comes from. It starts at cpus_; each batch
// that read from disk adds one, up to all helpers, because threads that wait for a disk leave
// their CPUs free. After kWarmBatches batches in a row from memory one is taken off again, never
// below cpus_. With 4 CPUs and 16 helpers it moves between 4 and 16.
void Reader::adapt_readers(bool from_disk) {
    if (from_disk) {
        warm_batches_ = 0;
        if (reading_limit_ < workers_.size()) {
            ++reading_limit_;
            // All are woken, since just the one whose index has come below the limit may go on,
            // and a single notification could reach another.
            spare_.notify_all();
        }
    } else if (++warm_batches_ >= kWarmBatches && reading_limit_ > cpus_) {
        warm_batches_ = 0;
        --reading_limit_;
    }
}

// Adds the chunk at the node's end, with the mutex held. The release stores publish its contents
// to take(), which follows these pointers without the lock.
void Reader::append(Node& node, Chunk* chunk) {
    if (node.tail != nullptr)
        node.tail->next.store(chunk, std::memory_order_release);
    else
        node.first.store(chunk, std::memory_order_release);
    node.tail = chunk;
    outstanding_ += chunk->bytes;
}

void Reader::resolve_chunk(std::unique_lock<SpinningMutex>& lock, int fd, Chunk* chunk,
                           Scratch& scratch, int32_t depth, uint32_t path_length,
                           const std::function<bool()>* still_going) {
    Looks looks(still_going);
    char* at = chunk->entries();
    for (uint32_t k = 0; k < chunk->count; ++k) {
        // Halted, the rest of the batch stays unresolved.
        if (halting_.load(std::memory_order_relaxed) || !looks.still_going(k)) return;
        EntryHead* e = reinterpret_cast<EntryHead*>(at);
        at += entry_bytes(payload_, e->name_length);
        char* payload = payload_of(e);
        const Resolution r =
            resolve(fd, payload + payload_, e->type, needs_, payload, directory_budget_ > 0);
        e->kind = r.kind;
        if (r.kind & kDirectory) {
            scratch.found.push_back(Found{e, r.fd, r.dev, r.ino});
            // Registered in groups: helpers can start on the finds before a long batch is through,
            // and a thread holds at most kFoundGroup unregistered descriptors.
            if (scratch.found.size() == kFoundGroup) {
                lock.lock();
                register_found(scratch, depth, path_length);
                lock.unlock();
                close_surplus(scratch);
            }
        }
    }
}

// A helper's loop, with the lock held except while it works or waits. Freeing released chunks and
// faulting in the pool come before reading, as they take work off the calling thread. After each
// job it starts again from the top, because the state may have changed.
void Reader::help(int index) {
    Scratch scratch;
    scratch.blocks_read = blocks_read();
    std::unique_lock<SpinningMutex> lock(mutex_);
    while (!stopping_) {
        if (index >= reading_limit_) {
            spare_.wait(lock);
            continue;
        }
        if (freed_.load(std::memory_order_relaxed) != nullptr) {
            lock.unlock();
            free_released();
            lock.lock();
            continue;
        }
        if (populate_step(lock)) continue;
        const bool no_room = read_ahead() >= byte_budget_;
        if (listed_ == 0 || no_room) {
            // Surplus descriptors are closed before sleeping; otherwise they would stay open, and
            // missing to others, for as long as the helper waits.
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

// Takes the first listed batch and reads it, or returns false when there is none. The first is the
// one the walk needs soonest.
bool Reader::read_first_batch(std::unique_lock<SpinningMutex>& lock, Scratch& scratch,
                              const std::function<bool()>* still_going) {
    // Only stand-ins of batches being read, one per thread at most, come before it.
    Place* p = list_.next;
    while (p != &list_ && !p->batch) p = p->next;
    if (p == &list_) return false;
    const uint32_t n = p->node;
    take_batch(n, scratch);
    read_batch(lock, n, scratch, still_going);
    return true;
}

}  // namespace scan::reading

namespace scan {

int descriptor_reserve(int helpers) {
    // Room for one open directory per level down to kMaxOpenLevels, for the group of finds each
    // helper may hold before registering it, and 32 more.
    return 32 + kMaxOpenLevels + static_cast<int>(reading::kFoundGroup) * helpers;
}

}  // namespace scan
