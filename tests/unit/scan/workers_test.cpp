// A job's blocks on the helpers: each taken once, waited for in order by the thread that runs
// the job, which keeps looking at its progress while a helper holds the block it waits for.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "scan/progress.h"
#include "scan/workers.h"

namespace {

// Looks that count themselves; the look `release_at` lets the held helper go, the look
// `stop_at` stops the work.
class Looks final : public scan::Progress {
  public:
    Looks(std::atomic<bool>& release, int release_at, int stop_at)
        : release_(release), release_at_(release_at), stop_at_(stop_at) {}
    int looks = 0;

  private:
    bool look(int64_t) override {
        ++looks;
        if (looks == release_at_) {
            release_.store(true);
            release_.notify_all();
        }
        return looks < stop_at_;
    }
    std::atomic<bool>& release_;
    int release_at_, stop_at_;
};

// Runs a job of `count` blocks as the count over lines does: the helpers and this thread take
// blocks, this thread waits for them in order and reads what each block wrote.
TEST(WorkersBlocks, EveryBlockTakenOnceAndReadInOrderAfterItsWait) {
    for (int helpers : {1, 3, 8}) {
        for (int64_t count : {0, 1, 2, 500}) {
            scan::Workers workers(helpers);
            scan::Blocks blocks(count);
            std::vector<int64_t> written(static_cast<size_t>(count), 0);  // plain: no atomics
            std::vector<std::atomic<int>> taken(static_cast<size_t>(count));
            auto run_a_block = [&] {
                const int64_t block = blocks.take();
                if (block < 0) return false;
                ++taken[static_cast<size_t>(block)];
                int64_t sum = 0;
                for (int64_t i = 0; i < 2000; ++i) sum += (block * 2000 + i) % 7;
                written[static_cast<size_t>(block)] = sum + 1;
                blocks.finish(block);
                return true;
            };
            workers.start([&](int) {
                while (run_a_block()) {
                }
            });
            std::atomic<bool> unused{false};
            Looks never(unused, -1, 1 << 30);
            for (int64_t block = 0; block < count; ++block) {
                while (!blocks.finished(block)) {
                    if (!run_a_block()) {
                        ASSERT_TRUE(blocks.wait(block, never, block));
                    }
                }
                int64_t sum = 0;
                for (int64_t i = 0; i < 2000; ++i) sum += (block * 2000 + i) % 7;
                EXPECT_EQ(written[static_cast<size_t>(block)], sum + 1) << block;
            }
            workers.finish();
            EXPECT_EQ(blocks.take(), -1);
            for (int64_t block = 0; block < count; ++block)
                EXPECT_EQ(taken[static_cast<size_t>(block)].load(), 1) << block << ", " << count;
        }
    }
}

// A helper holds the only block until a look lets it go: the wait looks while it waits and
// returns once the block is finished; a look that says stop ends the wait with the block
// still held.
TEST(WorkersBlocks, AWaitLooksUntilItsBlockIsFinishedOrALookStopsIt) {
    struct Case {
        int release_at, stop_at;
        bool finished;
    };
    for (const Case c : {Case{3, 1 << 30, true}, Case{1, 1 << 30, true}, Case{1 << 30, 2, false}}) {
        scan::Workers workers(1);
        scan::Blocks blocks(1);
        std::atomic<bool> release{false};
        workers.start([&](int) {
            const int64_t block = blocks.take();
            release.wait(false);
            blocks.finish(block);
        });
        Looks looks(release, c.release_at, c.stop_at);
        EXPECT_EQ(blocks.wait(0, looks, 0), c.finished) << c.release_at << ", " << c.stop_at;
        EXPECT_EQ(blocks.finished(0), c.finished);
        // Let go, the helper may take a moment to finish: the wait may look again meanwhile.
        if (c.finished)
            EXPECT_GE(looks.looks, c.release_at);
        else
            EXPECT_EQ(looks.looks, c.stop_at);
        release.store(true);
        release.notify_all();
        workers.finish();
        EXPECT_TRUE(blocks.finished(0));
        // A finished block needs no look.
        const int before = looks.looks;
        EXPECT_TRUE(blocks.wait(0, looks, 0));
        EXPECT_EQ(looks.looks, before);
    }
}

}  // namespace
