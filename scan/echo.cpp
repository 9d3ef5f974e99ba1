#include "scan/echo.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>

namespace scan {

// The blocks and the writer thread of this process. Blocks are numbered as they are queued:
// [head, tail) wait to be written, head being written now when the writer is busy; block
// tail is the one the echo fills, free once tail - head < kBlocks. One thread at a time makes,
// fills and ends echoes; the writer alone advances head. All of it under `mutex` but the bytes
// of a block, which belong to the echo until it queues the block and to the writer until it
// advances head past it.
//
// The writer starts with the first block queued while none runs, and ends once nothing is
// queued and no echo is alive; an echo that ends with everything written, and
// wait_for_echo, wait for it to end and join it, so a process that is not echoing has no
// thread of ours left (a fork then copies a process of one thread, as before). The queue is
// never destroyed: at the program's end the writer may still be blocked in a write to a pipe
// nobody reads, and the process ends around it.
class EchoQueue {
  public:
    // This process's queue, made when `make` and there is none yet (after a fork the
    // parent's writer is not in this process: the child makes its own); nullptr when there is
    // none and `make` is false.
    static EchoQueue* for_this_process(bool make);

    static constexpr size_t kBlocks = Echo::kBlocks, kBlockBytes = Echo::kBlockBytes;

    std::mutex mutex;
    std::condition_variable work;  // a block was queued, or the last echo ended
    std::condition_variable room;  // a block was written (or dropped), or the writer ended
    uint64_t head = 0, tail = 0;
    size_t used[kBlocks] = {};
    bool failed = false;                     // a write failed: queued blocks are dropped
    int echoes = 0;                          // echoes alive
    std::atomic<uint64_t> written_bytes{0};  // by the writer, read without the mutex

    char* block(uint64_t n) { return blocks_.get() + (n % kBlocks) * kBlockBytes; }

    // Queues block `tail` with `bytes` bytes, starting the writer when none runs.
    void queue(size_t bytes);
    // Once nothing waits and no echo is alive: waits for the writer to end, and joins it.
    void end_writer(std::unique_lock<std::mutex>& lock);

  private:
    explicit EchoQueue(EchoQueue* before) : before_(before) {}
    void write_blocks();

    std::unique_ptr<char[]> blocks_{new char[kBlocks * kBlockBytes]};
    std::thread writer_;
    bool running_ = false;  // writer_ has not ended yet
    // The queue of the process this one was forked from: its writer did not come along.
    // Kept only so that it stays reachable.
    [[maybe_unused]] EchoQueue* before_;
};

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr auto kLookInterval = std::chrono::milliseconds(10);
// A write hands standard output at most this much, so that a slow reader is seen taking
// bytes (wait_for_echo) before a whole block has gone.
constexpr size_t kPieceBytes = 64 * 1024;

sigset_t pipe_signal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}

// Takes off a SIGPIPE pending for this thread (it has the signal blocked).
void take_off_pipe_signal() {
    const sigset_t set = pipe_signal();
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE) == 1) {
        const struct timespec now = {0, 0};
        sigtimedwait(&set, nullptr, &now);
    }
}

// Writes all `left` bytes to standard output, at most kPieceBytes a call, adding what each
// call wrote to `written`; false when it fails.
bool write_all(const char* p, size_t left, std::atomic<uint64_t>& written) {
    while (left > 0) {
        const ssize_t n = write(STDOUT_FILENO, p, std::min(left, kPieceBytes));
        if (n > 0) {
            p += n;
            left -= static_cast<size_t>(n);
            written.fetch_add(static_cast<uint64_t>(n), std::memory_order_relaxed);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            // A non-blocking standard output: wait until it takes more.
            struct pollfd out = {STDOUT_FILENO, POLLOUT, 0};
            if (poll(&out, 1, -1) < 0 && errno != EINTR) return false;
        } else {
            if (n < 0 && errno == EPIPE) take_off_pipe_signal();
            return false;
        }
    }
    return true;
}

// What stdio still holds goes out before the walk's lines, with SIGPIPE held (a SIGPIPE the
// flush raises is taken off unless one was pending before).
void flush_stdio() {
    const sigset_t set = pipe_signal();
    sigset_t pending, old_mask;
    sigemptyset(&pending);
    sigpending(&pending);
    const bool pending_before = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &set, &old_mask);
    std::fflush(stdout);
    if (!pending_before) take_off_pipe_signal();
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
}

}  // namespace

EchoQueue* EchoQueue::for_this_process(bool make) {
    static std::mutex made;
    static EchoQueue* queue = nullptr;
    static pid_t owner = 0;
    const std::lock_guard<std::mutex> lock(made);
    const pid_t self = getpid();
    if (queue != nullptr && owner == self) return queue;
    if (!make) return nullptr;
    queue = new EchoQueue(queue);
    owner = self;
    return queue;
}

void EchoQueue::queue(size_t bytes) {
    used[tail % kBlocks] = bytes;
    ++tail;
    if (running_) {
        work.notify_one();
        return;
    }
    if (writer_.joinable()) writer_.join();  // it has ended
    running_ = true;
    // The writer starts with every signal blocked.
    sigset_t all, old_mask;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old_mask);
    writer_ = std::thread([this] { write_blocks(); });
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
}

void EchoQueue::end_writer(std::unique_lock<std::mutex>& lock) {
    if (head != tail || echoes > 0) return;
    room.wait(lock, [this] { return !running_; });
    if (writer_.joinable()) writer_.join();
}

void EchoQueue::write_blocks() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        work.wait(lock, [this] { return head != tail || echoes == 0; });
        if (head == tail) break;
        const char* data = block(head);
        const size_t bytes = used[head % kBlocks];
        const bool drop = failed;
        lock.unlock();
        const bool written = drop || write_all(data, bytes, written_bytes);
        lock.lock();
        if (!written) failed = true;
        ++head;
        room.notify_all();
    }
    running_ = false;
    room.notify_all();
}

Echo::Echo(Progress& progress) : progress_(progress) {
    flush_stdio();
    // A closed standard output echoes nothing; checking now also keeps the walk from
    // writing to a directory that was opened on descriptor 1 later.
    const int flags = fcntl(STDOUT_FILENO, F_GETFL);
    writable_ = flags != -1 && (flags & O_ACCMODE) != O_RDONLY;
    // On /dev/null (where the desktop entry sends it, and what a closed standard output
    // becomes) the lines would go nowhere: none is made.
    struct stat st;
    if (writable_ && fstat(STDOUT_FILENO, &st) == 0 && S_ISCHR(st.st_mode) &&
        st.st_rdev == makedev(1, 3))
        writable_ = false;
    terminal_ = writable_ && isatty(STDOUT_FILENO) == 1;
    if (!writable_) return;
    queue_ = EchoQueue::for_this_process(true);
    const std::lock_guard<std::mutex> lock(queue_->mutex);
    ++queue_->echoes;
    queue_->failed = false;  // an earlier echo's failure is not this one's
}

Echo::~Echo() {
    if (queue_ == nullptr) return;
    EchoQueue& q = *queue_;
    std::unique_lock<std::mutex> lock(q.mutex);
    if (block_ != nullptr && used_ > 0) {
        q.queue(used_);
        queued_ = true;
    }
    --q.echoes;
    q.work.notify_one();  // a writer with nothing to write ends
    if (stopped_) return;
    const uint64_t last = q.tail;
    const auto written = [&q, last] { return q.head >= last; };
    while (queued_ && !q.room.wait_for(lock, kLookInterval, written)) {
        lock.unlock();
        const bool go = progress_.look_now(progress_.told());
        lock.lock();
        if (!go) {
            stopped_ = true;  // the rest is written in the background
            return;
        }
    }
    q.end_writer(lock);
}

bool Echo::next_block() {
    EchoQueue& q = *queue_;
    std::unique_lock<std::mutex> lock(q.mutex);
    if (block_ != nullptr) {
        q.queue(used_);
        queued_ = true;
        block_ = nullptr;
    }
    const auto free = [&q] { return q.failed || q.tail - q.head < EchoQueue::kBlocks; };
    while (!q.room.wait_for(lock, kLookInterval, free)) {
        lock.unlock();
        const bool go = progress_.look_now(progress_.told());
        lock.lock();
        if (!go) {
            stopped_ = true;
            writable_ = false;
            return false;
        }
    }
    if (q.failed) {
        writable_ = false;
        return false;
    }
    block_ = q.block(q.tail);
    used_ = 0;
    return true;
}

void Echo::line(const char* head, const char* path, size_t length, const char* tail) {
    if (!writable_) return;
    if (terminal_) {
        shown_line(head, path, length, tail);
        return;
    }
    const size_t tail_length = std::strlen(tail);
    if (used_ + 5 + length + tail_length > kBlockBytes && !next_block()) return;
    std::memcpy(block_ + used_, head, 5);
    std::memcpy(block_ + used_ + 5, path, length);
    std::memcpy(block_ + used_ + 5 + length, tail, tail_length);
    used_ += 5 + length + tail_length;
}

namespace {

bool continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence of two to four bytes at p (n bytes left), or 0:
// shortest forms only, no surrogates, nothing past U+10FFFF.
size_t utf8_sequence(const unsigned char* p, size_t n) {
    const unsigned char c = p[0];
    if (c >= 0xC2 && c <= 0xDF) return n >= 2 && continuation(p[1]) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (n < 3 || !continuation(p[2])) return 0;
        const unsigned char low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
        return p[1] >= low && p[1] <= high ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (n < 4 || !continuation(p[2]) || !continuation(p[3])) return 0;
        const unsigned char low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
        return p[1] >= low && p[1] <= high ? 4 : 0;
    }
    return 0;
}

}  // namespace

void Echo::append(const char* bytes, size_t length) {
    while (length > 0) {
        if (used_ == kBlockBytes && !next_block()) return;
        const size_t n = std::min(length, kBlockBytes - used_);
        std::memcpy(block_ + used_, bytes, n);
        used_ += n;
        bytes += n;
        length -= n;
    }
}

void Echo::shown_line(const char* head, const char* path, size_t length, const char* tail) {
    append(head, 5);
    const auto* p = reinterpret_cast<const unsigned char*>(path);
    const auto octal = [this](unsigned char c) {
        char* out = block_ + used_;
        out[0] = '\\';
        out[1] = static_cast<char>('0' + (c >> 6));
        out[2] = static_cast<char>('0' + ((c >> 3) & 7));
        out[3] = static_cast<char>('0' + (c & 7));
        used_ += 4;
    };
    for (size_t i = 0; i < length && writable_;) {
        // Room for the longest piece: a C1 control in UTF-8, two escapes.
        if (kBlockBytes - used_ < 8 && !next_block()) return;
        const unsigned char c = p[i];
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F) {
                octal(c);
            } else if (c == '\\') {
                block_[used_++] = '\\';
                block_[used_++] = '\\';
            } else {
                block_[used_++] = static_cast<char>(c);
            }
            ++i;
            continue;
        }
        const size_t run = utf8_sequence(p + i, length - i);
        if (run == 2 && c == 0xC2 && p[i + 1] <= 0x9F) {  // U+0080-U+009F
            octal(c);
            octal(p[i + 1]);
        } else if (run > 0) {
            std::memcpy(block_ + used_, p + i, run);
            used_ += run;
        } else if (c <= 0x9F) {  // a C1 byte outside valid UTF-8
            octal(c);
        } else {
            block_[used_++] = static_cast<char>(c);
        }
        i += run > 0 ? run : 1;
    }
    if (writable_) append(tail, std::strlen(tail));
}

void wait_for_echo(double stall_seconds) {
    EchoQueue* queue = EchoQueue::for_this_process(false);
    if (queue == nullptr) return;  // this process never echoed
    EchoQueue& q = *queue;
    std::unique_lock<std::mutex> lock(q.mutex);
    const auto stall = std::chrono::duration_cast<SteadyClock::duration>(
        std::chrono::duration<double>(stall_seconds));
    uint64_t seen = q.written_bytes.load(std::memory_order_relaxed);
    auto moved = SteadyClock::now();
    while (q.head != q.tail) {
        q.room.wait_for(lock, kLookInterval);
        const auto now = SteadyClock::now();
        const uint64_t written = q.written_bytes.load(std::memory_order_relaxed);
        if (written != seen) {
            seen = written;
            moved = now;
        } else if (now - moved >= stall) {
            return;
        }
    }
    q.end_writer(lock);
}

}  // namespace scan
