// EXACTANDWILDCARDUNDERONEROOF: the flag chooses between whole-text wildcard match and search
// anywhere; texts carry the NUL their caller appended.
#include "match/search_exact.h"

#include <gtest/gtest.h>

#include <string>

#include "match/match.h"

namespace brimlow {
namespace {

// Pattern and record as the filter hands them over: each with one NUL appended.
int64_t test(int64_t flag, const std::string& needle, const std::string& record) {
    const std::string n = needle + '\0', h = record + '\0';
    return EXACTANDWILDCARDUNDERONEROOF(flag, n, h);
}

// The filter's flag: sum of the 1-based positions of the first '*' and the first '#'.
int64_t flag_of(const std::string& pattern) {
    const size_t star = pattern.find('*'), one = pattern.find('#');
    return (star == std::string::npos ? 0 : star + 1) + (one == std::string::npos ? 0 : one + 1);
}

TEST(ExactAndWildcard, Cases) {
    struct Case {
        std::string needle, record;
        int64_t want;
    };
    const Case cases[] =
        {
            {"X", "ABCXDEF", 1},  // one character: anywhere in the record
            {"X", "ABCDEF", 0},
            {"X", "", 0},
            {"CXD", "ABCXDEF", 1},  // no wildcard: found in the middle
            {"ABC", "ABCXDEF", 1},
            {"DEF", "ABCXDEF", 1},  // at the very end
            {"DEFG", "ABCXDEF", 0},
            {"ABC*", "ABCXDEF", 1},  // wildcard: the whole record must match
            {"ABC*", "XABCDEF", 0},
            {"CXD*", "ABCXDEF", 0},
            {"*CXD*", "ABCXDEF", 1},
            {"A#C", "ABC", 1},
            {"A#C", "XABCX", 0},
            {"abc", "ABC", 0},  // bytes compare exactly
            {"AB C", "AB C", 1},
        };
    for (const Case& c : cases) {
        EXPECT_EQ(test(flag_of(c.needle), c.needle, c.record), c.want)
            << "'" << c.needle << "' in '" << c.record << "'";
    }
}

TEST(ExactAndWildcard, TheFlagDecidesNotThePattern) {
    EXPECT_EQ(test(0, "B*", "AB*C"), 1);  // flag 0: '*' is searched for as a byte
    EXPECT_EQ(test(0, "B*", "ABXC"), 0);
    EXPECT_EQ(test(7, "ABC", "ABC"), 1);  // non-zero: whole-text match even without wildcards
    EXPECT_EQ(test(7, "ABC", "ABCD"), 0);
}

TEST(ExactAndWildcard, NulBytesOfATreatedRecordMatchASpace) {
    std::string record("DATA\0\0\0END", 10);
    record += std::string(54, '\0');  // a 64-byte record
    UCASE_XMM_inplace_NULL2SPC(record.data(), 64);
    EXPECT_EQ(test(0, "A   E", record), 1);
    EXPECT_EQ(test(0, " ", record), 1);
    EXPECT_EQ(test(flag_of("DATA*"), "DATA*", record), 1);
    EXPECT_EQ(test(flag_of("*END"), "*END", record), 0);
}

TEST(ExactAndWildcard, ExactSearchCoversTheWholeRecordWildcardStopsAtNul) {
    const std::string record("AB\0CD", 5);  // an untreated record with a NUL inside
    EXPECT_EQ(test(0, "CD", record), 1);
    EXPECT_EQ(test(0, "D", record), 1);
    EXPECT_EQ(test(flag_of("*CD"), "*CD", record), 0);
    EXPECT_EQ(test(flag_of("AB*"), "AB*", record), 1);
}

TEST(ExactAndWildcard, TextsWithoutTheirNulAreRefused) {
    EXPECT_EQ(EXACTANDWILDCARDUNDERONEROOF(0, "AB", std::string("XABX\0", 5)), 0);
    EXPECT_EQ(EXACTANDWILDCARDUNDERONEROOF(1, std::string("A*\0", 3), "AB"), 0);
    EXPECT_EQ(EXACTANDWILDCARDUNDERONEROOF(0, "", std::string("AB\0", 3)), 0);
    EXPECT_EQ(EXACTANDWILDCARDUNDERONEROOF(0, std::string("\0", 1), std::string("AB\0", 3)), 1);
}

}  // namespace
}  // namespace brimlow
