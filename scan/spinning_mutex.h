// A mutex that spins a little before it sleeps, for a lock held a microsecond or two at a time
// by threads on every CPU (the reader's: scan/tree_reader.h). A thread that sleeps on such a
// lock at once waits tens of microseconds for the kernel to wake it, many times as long as the
// lock was held; on a 3M-entry walk on 15 CPUs those waits summed to about 1.8 s of the
// helpers' time. With one CPU a spin cannot help (the holder cannot run meanwhile), so the
// mutex then sleeps at once.
#pragma once

#include <mutex>

namespace scan {

class SpinningMutex {
  public:
    explicit SpinningMutex(int cpus) : spins_(cpus > 1 ? kSpins : 0) {}
    SpinningMutex(const SpinningMutex&) = delete;
    SpinningMutex& operator=(const SpinningMutex&) = delete;

    void lock() {
        if (mutex_.try_lock()) return;
        // A try every few pauses: each try takes the lock's cache line from the holder.
        for (int i = 1; i <= spins_; ++i) {
            pause();
            if (i % kPausesPerTry == 0 && mutex_.try_lock()) return;
        }
        mutex_.lock();
    }
    bool try_lock() { return mutex_.try_lock(); }
    void unlock() { mutex_.unlock(); }

  private:
    // About 20 to 50 microseconds of pauses: longer than the lock is held, unless its holder
    // was put off its CPU, shorter than a sleep and a wake-up.
    static constexpr int kSpins = 2000;
    static constexpr int kPausesPerTry = 8;

    static void pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }

    std::mutex mutex_;
    const int spins_;
};

}  // namespace scan
