// The two wildcard matchers: a table of decided cases, the NUL convention, patterns that would
// make a backtracking matcher explode, and a differential run against a dynamic-programming
// reference over random patterns and texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "match/match.h"
#include "tests/unit/match/guarded.h"

namespace {

int32_t insensitive(const std::string& pattern, const std::string& text) {
    return Mirovka_Wildcard_CaseInsensitive(pattern.c_str(), text.c_str());
}
int32_t sensitive(const std::string& pattern, const std::string& text) {
    return Mirovka_Wildcard_CaseSensitive(pattern.c_str(), text.c_str());
}

struct Case {
    std::string pattern, text;
    int32_t folded, exact;
};

TEST(Wildcard, DecidedCases) {
    const std::vector<Case> cases = {
        {"", "", 1, 1},
        {"", "a", 0, 0},
        {"*", "", 1, 1},
        {"***", "abc", 1, 1},
        {"#", "", 0, 0},
        {"#", "a", 1, 1},
        {"#", "ab", 0, 0},
        {"##", "ab", 1, 1},
        {"ABC", "abc", 1, 0},
        {"ABC", "xabc", 0, 0},
        {"*abc", "xABC", 1, 0},
        {"abc*", "ABCD", 1, 0},
        {"*b*", "abc", 1, 1},
        {"a*c", "ab", 0, 0},
        {"a*b*c", "aXbYc", 1, 1},
        {"abc***", "abc", 1, 1},
        {"a*", "a*", 1, 1},
        {"#", "*", 1, 1},
        {"\xE9", "\xC9", 0, 0},
        {"\xE9", "\xE9", 1, 1},
        {"*.TXT", "readme.txt", 1, 0},
        {"*.H", "y.h", 1, 0},
        {"*.H", "y.html", 0, 0},
        {"*.HTM", "index.html", 0, 0},
        {"*.HTML", "index.HTML", 1, 1},
        {"abc#", "abc", 0, 0},
        {"a#c", "a*c", 1, 1},
        {"*#", "", 0, 0},
        {"*##", "a", 0, 0},
        {"*a*", "bbb", 0, 0},
        {"*a*b", "aab", 1, 1},
        {"*ab*ab", "abab", 1, 1},
        {"*ab*ab", "aXab", 0, 0},
        {"a*a*a", "aa", 0, 0},
        {"*aab", "aaab", 1, 1},  // the resume point must give back what it took
        {"*a#c*", "xxabyabc", 1, 1},
        {"[*]", "[x]", 1, 1},  // no character classes: brackets are literals
        {"@", "`", 0, 0},      // 0x40 and 0x60 are no case pair
        {"[", "{", 0, 0},      // nor are 0x5B and 0x7B
        {"*Z", "z", 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(insensitive(c.pattern, c.text), c.folded)
            << "'" << c.pattern << "' vs '" << c.text << "'";
        EXPECT_EQ(sensitive(c.pattern, c.text), c.exact)
            << "'" << c.pattern << "' vs '" << c.text << "'";
    }
}

TEST(Wildcard, TextAndPatternEndAtTheirFirstNul) {
    const char text[] = "abc\0def";
    EXPECT_EQ(Mirovka_Wildcard_CaseSensitive("abc", text), 1);
    EXPECT_EQ(Mirovka_Wildcard_CaseSensitive("*def", text), 0);
    EXPECT_EQ(Mirovka_Wildcard_CaseSensitive("abc#*", text), 0);
    const char pattern[] = "ab\0zzz";
    EXPECT_EQ(Mirovka_Wildcard_CaseSensitive(pattern, "ab"), 1);
    const char star_pattern[] = "*c\0zzz";
    EXPECT_EQ(Mirovka_Wildcard_CaseInsensitive(star_pattern, "ABC"), 1);
}

TEST(Wildcard, DecidedEarlyWithoutReadingTheRest) {
    // The text "abc" has no NUL and ends where an inaccessible page begins: a matcher that read
    // on after the decision would fault.
    GuardedBytes text("abc");
    EXPECT_EQ(Mirovka_Wildcard_CaseSensitive("ab*", text.data()), 1);
    EXPECT_EQ(Mirovka_Wildcard_CaseSensitive("x*", text.data()), 0);
    EXPECT_EQ(Mirovka_Wildcard_CaseSensitive("abd", text.data()), 0);
    EXPECT_EQ(Mirovka_Wildcard_CaseInsensitive("#B*", text.data()), 1);
    EXPECT_EQ(Mirovka_Wildcard_CaseInsensitive("a*", text.data()), 1);
}

TEST(Wildcard, PatternsThatExplodeABacktrackerStayPolynomial) {
    // "*a*a*...*a*b" against "aaaa...": a backtracking matcher tries exponentially many splits.
    std::string pattern;
    for (int i = 0; i < 2000; ++i) pattern += "*a";
    const std::string text(4000, 'a');
    EXPECT_EQ(sensitive(pattern + "*b", text), 0);
    EXPECT_EQ(sensitive(pattern + "*", text), 1);
    EXPECT_EQ(insensitive(pattern, std::string(4000, 'A')), 1);

    std::string ones;
    for (int i = 0; i < 3000; ++i) ones += "*#";
    EXPECT_EQ(sensitive(ones, std::string(2999, 'x')), 0);
    EXPECT_EQ(sensitive(ones, std::string(3000, 'x')), 1);
    EXPECT_EQ(sensitive(std::string(5000, '*') + "#", std::string(5000, '\x80')), 1);
}

// Reference: table of "pattern prefix i matches text prefix j".
int32_t reference(const std::string& p, const std::string& t, bool fold) {
    auto up = [fold](unsigned char b) {
        return (fold && b >= 'a' && b <= 'z') ? static_cast<unsigned char>(b - 32) : b;
    };
    const size_t n = t.size();
    std::vector<char> prev(n + 1, 0), cur(n + 1, 0);
    prev[0] = 1;
    for (size_t i = 1; i <= p.size(); ++i) {
        const unsigned char pc = static_cast<unsigned char>(p[i - 1]);
        cur[0] = pc == '*' && prev[0];
        for (size_t j = 1; j <= n; ++j) {
            const unsigned char tc = static_cast<unsigned char>(t[j - 1]);
            if (pc == '*') {
                cur[j] = prev[j] || cur[j - 1];
            } else {
                cur[j] = prev[j - 1] && (pc == '#' || up(pc) == up(tc));
            }
        }
        std::swap(prev, cur);
    }
    return prev[n];
}

TEST(Wildcard, AgreesWithReferenceOnRandomCases) {
    // Small alphabet so that matches are common: wildcards, a case pair, a non-pair, and bytes
    // above 127 (0xC9/0xE9 differ only in bit 0x20, as accented capitals and small letters do).
    const std::string alphabet = "**##aAbBz@\xC9\xE9\x80";
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> plen(0, 8), tlen(0, 10);
    int agreed = 0, matched = 0;
    constexpr int kCases = 300000;
    for (int k = 0; k < kCases; ++k) {
        std::string p, t;
        for (int i = plen(rng); i > 0; --i) p += alphabet[pick(rng)];
        for (int i = tlen(rng); i > 0; --i) t += alphabet[pick(rng)];
        const int32_t want_folded = reference(p, t, true);
        const int32_t want_exact = reference(p, t, false);
        const int32_t got_folded = insensitive(p, t);
        const int32_t got_exact = sensitive(p, t);
        if (got_folded != want_folded || got_exact != want_exact) {
            ADD_FAILURE() << "pattern '" << p << "' text '" << t << "': folded " << got_folded
                          << " want " << want_folded << ", exact " << got_exact << " want "
                          << want_exact;
            if (k - agreed > 10) break;
            continue;
        }
        ++agreed;
        matched += want_folded;
    }
    EXPECT_EQ(agreed, kCases);
    EXPECT_GT(matched, kCases / 40);  // the run exercised matches, not only quick rejections
}

}  // namespace
