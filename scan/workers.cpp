#include "scan/workers.h"

#include <sched.h>

#include <algorithm>

namespace scan {

Workers::Workers(int threads) {
    const int n = std::max(1, threads);
    threads_.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) threads_.emplace_back([this, i] { loop(i); });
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
    return std::max(1, std::min(64, 4 * cpus));
}

Workers& Workers::for_this_process() {
    static Workers workers(helpers_for(affinity_cpus()));
    return workers;
}

}  // namespace scan
