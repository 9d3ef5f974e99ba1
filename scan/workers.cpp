/*
 * Keeps a fixed set of threads asleep between jobs and deals out a job's numbered blocks to
 * whichever thread asks next. start() publishes a job under the mutex by raising generation_,
 * loop() runs it once on each helper, and the last helper to return wakes finish(). Blocks tracks
 * progress within a job: take() claims by atomic counter, finish() flags the block, and wait()
 * sleeps between looks at the progress.
 */
#include "scan/workers.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <chrono>

namespace scan {

Workers::Workers(int threads) {
    const int n = std::max(1, threads);
    threads_.reserve(static_cast<size_t>(n));
    // Helpers start with every signal blocked, so the program thread alone takes them (a
    // terminal's resize, stop or hang-up), and a system call of its own is what they cut short.
    sigset_t all, old_mask;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old_mask);
    try {
        for (int i = 0; i < n; ++i) threads_.emplace_back([this, i] { loop(i); });
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
        throw;
    }
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
}

Workers::~Workers() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        idle_.wait(lock, [this] { return running_ == 0; });
        shutdown_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void Workers::start(std::function<void(int)> job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = std::move(job);
        // Counts all helpers as running before one can wake, so running_ reaches 0 only after the
        // last has returned.
        running_ = size();
        ++generation_;
    }
    wake_.notify_all();
}

void Workers::finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return running_ == 0; });
    job_ = nullptr;
}

void Workers::loop(int index) {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return shutdown_ || generation_ != seen; });
        if (shutdown_) return;
        seen = generation_;
        // The job is called without the lock. job_ stays put meanwhile, since finish() clears it
        // only at running_ 0, and this helper is still counted.
        const std::function<void(int)>* job = &job_;
        lock.unlock();
        (*job)(index);
        lock.lock();
        if (--running_ == 0) idle_.notify_all();
    }
}

int Workers::affinity_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
}

int Workers::helpers_for(int cpus) {
    // 1 CPU gives 4 helpers, 8 give 32, and 16 or more give 64.
    return std::max(1, std::min(64, 4 * cpus));
}

Workers& Workers::for_this_process() {
    static Workers workers(helpers_for(affinity_cpus()));
    return workers;
}

Blocks::Blocks(int64_t count)
    : count_(std::max<int64_t>(count, 0)),
      finished_(new std::atomic<bool>[static_cast<size_t>(count_)]()) {}

int64_t Blocks::take() {
    // Stops late calls from raising the counter further. Racing threads can still pass it: with
    // count_ 3 and next_ at 2, two callers draw 2 and 3, and the second gets -1.
    if (next_.load(std::memory_order_relaxed) >= count_) return -1;
    const int64_t block = next_.fetch_add(1);
    return block < count_ ? block : -1;
}

void Blocks::finish(int64_t block) {
    finished_[static_cast<size_t>(block)].store(true, std::memory_order_release);
    // Under the lock, so a wait that has just seen the block unfinished is asleep by now.
    std::lock_guard<std::mutex> lock(mutex_);
    finishing_.notify_all();
}

bool Blocks::finished(int64_t block) const {
    return finished_[static_cast<size_t>(block)].load(std::memory_order_acquire);
}

bool Blocks::wait(int64_t block, Progress& progress, int64_t done) {
    constexpr std::chrono::microseconds kLookInterval{500};
    while (!finished(block)) {
        if (!progress.look_now(done)) return false;
        std::unique_lock<std::mutex> lock(mutex_);
        // Finishing another block also wakes this wait, so the predicate rechecks this one; a
        // timeout leads back to the next look.
        finishing_.wait_for(lock, kLookInterval, [&] { return finished(block); });
    }
    return true;
}

}  // namespace scan
