// Helper threads for the scans. They are created once, wait between jobs and are reused by
// every walk, listing and count, so no scan pays for starting threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "scan/progress.h"

namespace scan {

class Workers {
  public:
    // `threads` helpers (at least 1).
    explicit Workers(int threads);
    // Waits for a job still running, then ends the threads.
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    int size() const { return static_cast<int>(threads_.size()); }

    // Starts job(i) on every helper i (0 .. size() - 1) and returns at once; finish() returns
    // once every one of them has returned. One job at a time: start, then finish.
    void start(std::function<void(int)> job);
    void finish();

    // The CPUs this process may run on (its affinity mask), at least 1.
    static int affinity_cpus();
    // How many helpers a process with `cpus` CPUs makes: four per CPU, 64 at most. A warm
    // walk keeps every CPU busy with one per CPU and loses nothing with more (the work list
    // hands out whole batches, and waiting helpers sleep); a cold walk spends most of its
    // time waiting for the disk, and more reads in flight make it up to a third faster.
    static int helpers_for(int cpus);
    // The helpers of this process, helpers_for(affinity_cpus()), made at the first call.
    static Workers& for_this_process();

  private:
    void loop(int index);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::function<void(int)> job_;
    uint64_t generation_ = 0;
    int running_ = 0;
    bool shutdown_ = false;
    std::vector<std::thread> threads_;
};

// The blocks 0 .. count - 1 of one job, taken in turn by the helpers and the thread that runs
// the job, each finished by the thread that took it; the thread that runs the job waits for
// them in order, to tell its progress how far the job has got in its items' order.
//
// A block taken is finished unless the job is stopped: the thread that waits is the one that
// stops it (after a look), so a wait never waits for a block a stop has left, and cannot wait
// for ever while the helpers run.
class Blocks {
  public:
    explicit Blocks(int64_t count);
    Blocks(const Blocks&) = delete;
    Blocks& operator=(const Blocks&) = delete;

    int64_t count() const { return count_; }

    // The next block nobody has taken yet, or -1 when every block is taken. Any thread.
    int64_t take();
    // Block `block`, which this thread took, is done: what the thread wrote for it is seen by
    // a thread that then sees it finished. Any thread.
    void finish(int64_t block);
    bool finished(int64_t block) const;

    // On the thread that runs the job, once no block is left to take: waits until `block` is
    // finished, and while it is not, looks at `progress` (look_now(done)) at once and then
    // about every 500 us. True once the block is finished; false as soon as a look says stop
    // (the block may still be running: the job's helpers finish before their results are read).
    bool wait(int64_t block, Progress& progress, int64_t done);

  private:
    const int64_t count_;
    std::atomic<int64_t> next_{0};
    std::unique_ptr<std::atomic<bool>[]> finished_;
    std::mutex mutex_;
    std::condition_variable finishing_;
};

}  // namespace scan
