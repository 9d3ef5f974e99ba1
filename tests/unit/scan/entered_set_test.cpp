// The set of entered directories: each pair is taken once, through growth and for the pair
// that marks empty slots, and its memory follows the number of pairs.
#include <gtest/gtest.h>

#include <cstdint>

#include "scan/entered_set.h"

namespace {

TEST(EnteredSet, EachPairOnceThroughGrowth) {
    scan::EnteredSet set;
    EXPECT_EQ(set.bytes(), 0u);
    // Sequential inodes on two devices, as one file system gives them, plus the pair (0, 0)
    // and pairs that differ only in the device.
    constexpr uint64_t kPerDevice = 100000;
    for (uint64_t dev : {uint64_t{0}, uint64_t{0x803}})
        for (uint64_t ino = 0; ino < kPerDevice; ++ino) ASSERT_TRUE(set.insert(dev, ino)) << ino;
    EXPECT_EQ(set.size(), 2 * kPerDevice);
    for (uint64_t dev : {uint64_t{0}, uint64_t{0x803}})
        for (uint64_t ino = 0; ino < kPerDevice; ++ino) {
            ASSERT_FALSE(set.insert(dev, ino)) << ino;
            ASSERT_TRUE(set.contains(dev, ino)) << ino;
        }
    EXPECT_FALSE(set.contains(1, 0));
    EXPECT_FALSE(set.contains(0x803, kPerDevice));
    EXPECT_EQ(set.size(), 2 * kPerDevice);
    // 16 bytes a slot, at least a quarter of the slots in use (three quarters at most).
    EXPECT_GE(set.bytes(), 16 * set.size() * 4 / 3);
    EXPECT_LE(set.bytes(), 16 * set.size() * 4);

    set.clear();
    EXPECT_EQ(set.size(), 0u);
    EXPECT_EQ(set.bytes(), 0u);
    EXPECT_FALSE(set.contains(0, 0));
    EXPECT_TRUE(set.insert(0, 0));
    EXPECT_TRUE(set.insert(0x803, 7));
    EXPECT_FALSE(set.insert(0x803, 7));
}

}  // namespace
