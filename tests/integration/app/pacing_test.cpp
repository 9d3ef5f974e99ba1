#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace brimlow::testing {
namespace {

// "frames N" lines of the output, in order.
std::vector<long> frame_counts(const HeadlessResult& r) {
    std::vector<long> counts;
    for (const std::string& line : r.lines())
        if (line.rfind("frames ", 0) == 0) counts.push_back(std::stol(line.substr(7)));
    return counts;
}

// One presented frame per pass: frames per virtual second is the pass rate.
TEST(IdlePacing, RateSinksWithIdleTimeAndOneKeyRestoresIt) {
    Fixture fx;
    fx.config("\n186\n48\n");
    const HeadlessResult r = fx.run(
        "wait 30\nframes\nwait 1\nframes\n"      // active: 505 a second
        "wait 31\nframes\nwait 1\nframes\n"      // past 61 s idle: 455
        "wait 720\nframes\nwait 1\nframes\n"     // past 781 s idle: 5
        "type a\nwait 0.3\nframes\nwait 1\nframes\n");  // one typed key: 505 again
    const std::vector<long> c = frame_counts(r);
    ASSERT_EQ(c.size(), 8u) << r.out;
    EXPECT_NEAR(c[1] - c[0], 505, 2);
    EXPECT_NEAR(c[3] - c[2], 455, 2);
    EXPECT_NEAR(c[5] - c[4], 5, 1);
    EXPECT_NEAR(c[7] - c[6], 505, 2);
}

}  // namespace
}  // namespace brimlow::testing
