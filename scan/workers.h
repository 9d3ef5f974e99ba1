// Helper threads for the scans. They are created once, wait between jobs and are reused by
// every walk, listing and count, so no scan pays for starting threads.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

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

}  // namespace scan
