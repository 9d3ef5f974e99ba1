// Vardex_Doublet: leftmost occurrence, exact bytes, and never a byte read outside the two ranges
// (haystack and needle sit flush against inaccessible pages).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include "match/match.h"
#include "tests/unit/match/guarded.h"

namespace {

// Offset of the answer inside the haystack, -1 for none. Both ranges are copied flush against
// a guard page first.
long find(std::string_view haystack, std::string_view needle,
          GuardedBytes::Side side = GuardedBytes::Side::after) {
    GuardedBytes h(haystack, side), n(needle, side);
    const char* at = Vardex_Doublet(h.data(), n.data(), static_cast<uint32_t>(haystack.size()),
                                    static_cast<uint32_t>(needle.size()));
    return at == nullptr ? -1 : at - h.data();
}

TEST(VardexDoublet, Cases) {
    struct Case {
        std::string_view haystack, needle;
        long want;
    };
    const Case cases[] = {
        {"abc", "abc", 0},    // H = N, equal
        {"abd", "abc", -1},   // H = N, not equal
        {"ab", "abc", -1},    // H < N
        {"xxxxab", "ab", 4},  // two-byte needle ending at the last byte
        {"xxxxa", "ab", -1},
        {"abXabYabZ", "abZ", 6},
        {"abcabcabc", "bca", 1},  // leftmost of several
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "aab", 27},
        {"ABC", "abc", -1},  // exact bytes, no folding
        {std::string_view("x\0y\0z", 5), std::string_view("\0z", 2), 3},
        {"\xff\xfe\xff\xff", "\xff\xff", 2},
        {"0123456789abcdef0123456789abcdefXY", "XY", 32},  // past two whole vector blocks
        {"0123456789abcdefXY", "XY", 16},
        {"0123456789abcdeXY", "XY", 15},
        {"0123456789abcdeX", "XY", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(find(c.haystack, c.needle), c.want) << c.haystack << " / " << c.needle;
        EXPECT_EQ(find(c.haystack, c.needle, GuardedBytes::Side::before), c.want)
            << c.haystack << " / " << c.needle;
    }
}

TEST(VardexDoublet, ShortHaystackIsNotRead) {
    GuardedBytes nothing("");  // its data pointer is the first byte of an inaccessible page
    EXPECT_EQ(Vardex_Doublet(nothing.data(), "abc", 2, 3), nullptr);
    EXPECT_EQ(Vardex_Doublet(nothing.data(), "abc", 0, 3), nullptr);
}

TEST(VardexDoublet, NeedlesShorterThanTwoBytes) {
    EXPECT_EQ(find("abc", "c"), 2);
    EXPECT_EQ(find("abc", "d"), -1);
    EXPECT_EQ(find("abc", ""), 0);
    EXPECT_EQ(find("", ""), 0);
}

TEST(VardexDoublet, AgreesWithPlainSearchOnRandomCases) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> hlen(0, 70), nlen(2, 5), byte(0, 2);
    const char alphabet[] = {'a', 'b', '\xe9'};
    GuardedBytes hay_area(std::string(80, ' ')), needle_area(std::string(8, ' '));
    char* hay_end = hay_area.data() + 80;
    char* needle_end = needle_area.data() + 8;
    for (int k = 0; k < 100000; ++k) {
        std::string h, n;
        for (int i = hlen(rng); i > 0; --i) h += alphabet[byte(rng)];
        for (int i = nlen(rng); i > 0; --i) n += alphabet[byte(rng)];
        char* hp = hay_end - h.size();
        char* np = needle_end - n.size();
        std::memcpy(hp, h.data(), h.size());
        std::memcpy(np, n.data(), n.size());
        const char* at = Vardex_Doublet(hp, np, static_cast<uint32_t>(h.size()),
                                        static_cast<uint32_t>(n.size()));
        const size_t want = h.find(n);
        const long got = at == nullptr ? -1 : at - hp;
        ASSERT_EQ(got, want == std::string::npos ? -1 : static_cast<long>(want))
            << "'" << h << "' / '" << n << "'";
    }
}

}  // namespace
