// UCASE_XMM_inplace_NULL2SPC: the byte rule for all 256 values, whole 16-byte blocks only, and
// the vector code against the per-byte rule on random blocks at any alignment.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "match/match.h"
#include "match/ucase_detail.h"

namespace {

// The later tests take ucase_byte as their expected value, so this one pins it to literal numbers.
// In the pairs from 0x80 up, bit 0x20 ends up set: 0xC9 becomes 0xE9, and 0xE9 stays.
TEST(Ucase, ByteRule) {
    // Every boundary of the rule, with what it must become.
    const std::pair<int, int> cases[] = {
        {0x00, 0x20}, {0x01, 0x01}, {0x1F, 0x1F}, {0x20, 0x20}, {'@', '@'},   {'A', 'A'},
        {'Z', 'Z'},   {'[', '['},   {'`', '`'},   {'a', 'A'},   {'m', 'M'},   {'z', 'Z'},
        {'{', '{'},   {0x7F, 0x7F}, {0x80, 0xA0}, {0x9F, 0xBF}, {0xA0, 0xA0}, {0xBF, 0xBF},
        {0xC0, 0xE0}, {0xC9, 0xE9}, {0xDF, 0xFF}, {0xE0, 0xE0}, {0xE9, 0xE9}, {0xFF, 0xFF},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(match_detail::ucase_byte(static_cast<unsigned char>(in)), out) << in;
    }
}

TEST(Ucase, AllByteValuesThroughTheBlockCode) {
    std::string block(256, '\0');
    for (int b = 0; b < 256; ++b) block[b] = static_cast<char>(b);
    // 256 bytes are exactly 16 blocks, so no tail is left unconverted and every byte value is
    // covered.
    UCASE_XMM_inplace_NULL2SPC(block.data(), 256);
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(static_cast<unsigned char>(block[b]),
                  match_detail::ucase_byte(static_cast<unsigned char>(b)))
            << b;
    }
}

TEST(Ucase, OnlyWholeBlocksChange) {
    std::string twenty(20, 'a');
    // 20 bytes hold one whole block; the last 4 must stay lower case.
    UCASE_XMM_inplace_NULL2SPC(twenty.data(), 20);
    EXPECT_EQ(twenty, std::string(16, 'A') + "aaaa");

    // The explicit length 7 keeps the NUL inside the literal; 7 + 8 = 15 bytes, one short of a
    // block, so even that NUL must not become a space.
    std::string fifteen = std::string("abc\0xyz", 7) + "abcdefgh";
    const std::string before = fifteen;
    UCASE_XMM_inplace_NULL2SPC(fifteen.data(), 15);
    EXPECT_EQ(fifteen, before);
    UCASE_XMM_inplace_NULL2SPC(fifteen.data(), 0);
    // A negative length must change nothing, even one that is a multiple of 16.
    UCASE_XMM_inplace_NULL2SPC(fifteen.data(), -32);
    EXPECT_EQ(fifteen, before);

    std::string nuls(32, '\0');
    UCASE_XMM_inplace_NULL2SPC(nuls.data(), 32);
    EXPECT_EQ(nuls, std::string(32, ' '));
}

// Every block loop this processor can run, by name.
std::vector<std::pair<const char*, void (*)(unsigned char*, int64_t)>> block_loops() {
    std::vector<std::pair<const char*, void (*)(unsigned char*, int64_t)>> loops = {
        {"portable", match_detail::ucase_blocks_portable}};
#if defined(__SSE2__)
    loops.emplace_back("sse2", match_detail::ucase_blocks_sse2);
    // Asked at run time, since a build with SSE2 may run on a processor that lacks AVX2
    // instructions.
    if (match_detail::cpu_has_avx2()) loops.emplace_back("avx2", match_detail::ucase_blocks_avx2);
#endif
    return loops;
}

TEST(Ucase, EveryBlockLoopFollowsTheRuleAtEveryAlignment) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> byte(0, 255);
    for (const auto& [name, loop] : block_loops()) {
        for (int offset = 0; offset < 16; ++offset) {
            for (int64_t blocks : {1, 2, 3, 4, 5, 7, 8, 9, 257}) {
                // The 48 spare bytes leave at least 33 after the last block, even at offset 15.
                // They are random too, and the whole strings are compared, so a write before or
                // after the blocks shows up.
                std::string a(static_cast<size_t>(blocks) * 16 + 48, '\0');
                for (char& c : a) c = static_cast<char>(byte(rng));
                std::string want = a;
                for (int64_t i = 0; i < blocks * 16; ++i) {
                    auto& w = reinterpret_cast<unsigned char&>(want[offset + i]);
                    w = match_detail::ucase_byte(w);
                }
                // The loops count in 16-byte blocks, not in bytes.
                loop(reinterpret_cast<unsigned char*>(a.data()) + offset, blocks);
                ASSERT_EQ(a, want) << name << " offset " << offset << " blocks " << blocks;
            }
        }
    }
}

}  // namespace
