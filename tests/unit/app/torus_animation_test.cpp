// The torus animation's size keys, its elapsed time and its readout numbers.
#include <gtest/gtest.h>

#include <string>

#include "app/cmd_torus.h"
#include "app/whole_seconds.h"
#include "console/null_backend.h"

namespace brimlow {
namespace {

namespace key = console::key;

TEST(TorusAnimation, SizeKeysStopAtTheirLimits) {
    const struct {
        int64_t key;
        int presses;
        int16_t horsize, versize;
    } cases[] = {
        {key::Up, 17, 76, 141},   // one step below the top
        {key::Up, 18, 78, 144},   // the top
        {key::Up, 30, 78, 144},   // stays there
        {key::Down, 4, 34, 78},   // one step above the bottom
        {key::Down, 5, 32, 75},   // the bottom
        {key::Down, 30, 32, 75},  // stays there
        {-key::Up, 3, 42, 90},    // releases, other keys and Esc's release change nothing
        {key::Left, 3, 42, 90},  {'a', 3, 42, 90}, {-key::F12, 3, 42, 90},
    };
    for (const auto& c : cases) {
        console::NullBackend backend;
        console::Console con(backend);
        TorusAnimation t;
        for (int i = 0; i < c.presses; ++i) {
            t.ADJUSTTORUS = c.key;
            torus_size_key(t, con);
        }
        EXPECT_EQ(t.HORSIZE, c.horsize) << c.key << " x" << c.presses;
        EXPECT_EQ(t.VERSIZE, c.versize) << c.key << " x" << c.presses;
    }
}

TEST(TorusAnimation, ASizeChangeDropsQueuedKeysAndNothingElseDoes) {
    console::NullBackend backend;
    console::Console con(backend);
    TorusAnimation t;
    // Down at the bottom changes nothing and leaves the queue alone.
    t.HORSIZE = 32;
    t.VERSIZE = 75;
    con.keys().press(key::PgDn);
    t.ADJUSTTORUS = key::Down;
    torus_size_key(t, con);
    EXPECT_EQ(con.InKey(), std::string("\0Q", 2));
    // Up grows the torus and drops what was typed meanwhile.
    con.keys().press('z');
    t.ADJUSTTORUS = key::Up;
    torus_size_key(t, con);
    EXPECT_EQ(t.HORSIZE, 34);
    EXPECT_EQ(con.KeyHit(), 0);
    EXPECT_EQ(con.InKey(), "");
}

TEST(WholeSeconds, ElapsedAcrossMidnightAndInTheFirstSecond) {
    const struct {
        int64_t start, now, elapsed;
    } cases[] = {
        {36000, 36000, 1},  // the first second counts as one
        {36000, 36001, 1},
        {36000, 36017, 17},
        {86390, 5, 15},     // across midnight
        {86399, 86400, 1},  // Timer rounded up to the end of the day
        {86400, 0, 86400 - 86400 + 1},
        {1000, 1000 + 40000, 40000},  // longer than a 16-bit count of seconds
        {80000, 80000 + 40000 - 86400, 40000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(elapsed_whole_seconds(c.start, c.now), c.elapsed) << c.start << " " << c.now;
    }
}

TEST(TorusAnimation, ReadoutNumbers) {
    EXPECT_EQ(torus_number(42), " 42 ");
    EXPECT_EQ(torus_number(0), " 0 ");
    EXPECT_EQ(torus_number(1234), " 1234 ");
    EXPECT_EQ(torus_number(-3), "-3 ");
}

}  // namespace
}  // namespace brimlow
