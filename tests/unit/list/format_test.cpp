// Grouping, the three right-aligned fields, MIN, MONTH2NUM and SWAPANDREMOVE.
#include "list/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "state/state.h"

namespace brimlow {
namespace {

// The two limits matter most: the magnitude of the lowest int64_t has no positive int64_t
// counterpart, so negating it before grouping would overflow. The sign stays outside the groups,
// as in "-1,234".
TEST(Format, Addcommas) {
    const std::pair<int64_t, std::string> cases[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1,000"},
        {12345, "12,345"},
        {100000, "100,000"},
        {999999, "999,999"},
        {1000000, "1,000,000"},
        {1234567, "1,234,567"},
        {std::numeric_limits<int64_t>::max(), "9,223,372,036,854,775,807"},
        {-1234, "-1,234"},
        {std::numeric_limits<int64_t>::min(), "-9,223,372,036,854,775,808"},
    };
    for (const auto& [n, want] : cases) EXPECT_EQ(ADDCOMMAS(n), want) << n;
}

TEST(Format, SizeFieldOfFullStops) {
    // Fifteen digits and their four commas make exactly 19 characters. A sixteenth digit groups to
    // 21, "1,234,567,890,123,456", and keeping the right 19 drops the leading "1,", so the field
    // holds its width at the cost of the true value.
    State s;  // FIELDLINELEN 19
    const std::pair<int64_t, std::string> cases[] = {
        {0, "..................0"},
        {999, "................999"},
        {1000, "..............1,000"},
        {123456789012345, "123,456,789,012,345"},   // fifteen digits fill the field
        {1234567890123456, "234,567,890,123,456"},  // wider: the leftmost characters go
        {-5, ".................-5"},
    };
    for (const auto& [n, want] : cases) {
        const std::string got = ADDCOMMASPADDEDLEN(s, n);
        EXPECT_EQ(got, want) << n;
        EXPECT_EQ(got.size(), 19u);
    }
}

TEST(Format, LineCounterFollowsTheListInView) {
    State s;
    s.mode = ViewMode(Mode::Directory);
    // Widths count the commas too: 123 needs 3, 1,234 needs 5 and 12,345 needs 6. The three fields
    // start out different so that the result shows which one was used.
    s.FIELDLINENUM = 3;  // 123 lines
    s.FIELDLINENUM_TREE = 6;
    s.FIELDLINENUM_FILTER = 5;
    EXPECT_EQ(ADDCOMMASPADDEDNUM(s, 5), "005");

    s.FIELDLINENUM = 5;  // 1,234 lines
    EXPECT_EQ(ADDCOMMASPADDEDNUM(s, 5), "0,005");
    EXPECT_EQ(ADDCOMMASPADDEDNUM(s, 1234), "1,234");

    // FIELDLINENUM is still 5 here, so the sixth character can only come from FIELDLINENUM_TREE.
    for (Mode tree : {Mode::TreeFile, Mode::TreeDirectory}) {
        s.mode = ViewMode(tree);  // tree modes: 12,345 lines
        EXPECT_EQ(ADDCOMMASPADDEDNUM(s, 7), "00,007");
        EXPECT_EQ(ADDCOMMASPADDEDNUM(s, 1234), "01,234");
    }
    s.mode = ViewMode(Mode::Hex);  // the hex view: its own width, 1,234,567 lines
    s.hex_number_width = 9;
    EXPECT_EQ(ADDCOMMASPADDEDNUM(s, 7), "0,000,007");

    // Any nonzero flag counts, -1 included. Hex would otherwise give nine characters and TreeFile
    // six; both now give the five of FIELDLINENUM_FILTER.
    s.FILTER_APPLY_FLAG = -1;  // a filter wins in every mode
    for (Mode view : {Mode::Hex, Mode::TreeFile, Mode::Directory}) {
        s.mode = ViewMode(view);
        EXPECT_EQ(ADDCOMMASPADDEDNUM(s, 7), "0,007");
    }

    // The loop above left the mode at Directory, so clearing the flag brings FIELDLINENUM back
    // into force for the remaining checks.
    s.FILTER_APPLY_FLAG = 0;
    s.FIELDLINENUM = 3;  // a number wider than its count keeps its right end
    EXPECT_EQ(ADDCOMMASPADDEDNUM(s, 12345), "345");
    // Twelve digits and three commas are the most the padding supplies, so the result has 15
    // characters, not 20.
    s.FIELDLINENUM = 20;  // wider than the template: the whole template
    EXPECT_EQ(ADDCOMMASPADDEDNUM(s, 42), "000,000,000,042");
    s.FIELDLINENUM = 0;
    EXPECT_EQ(ADDCOMMASPADDEDNUM(s, 42), "");
}

// Only the last six digits survive: 123,456,789 shows as "456,789", and 1,000,000 looks the same
// as 0.
TEST(Format, RateFieldOfSevenCharacters) {
    const std::pair<int64_t, std::string> cases[] = {
        {0, "000,000"},      {5, "000,005"},       {1000, "001,000"},
        {999999, "999,999"}, {1000000, "000,000"}, {123456789, "456,789"},
    };
    for (const auto& [n, want] : cases) EXPECT_EQ(ADDZEROS(n), want) << n;
}

TEST(Format, Min) {
    EXPECT_EQ(MIN(3, 4), 3);
    EXPECT_EQ(MIN(4, 3), 3);
    EXPECT_EQ(MIN(-2, 2), -2);
    EXPECT_EQ(MIN(48, 48), 48);
}

TEST(Format, MonthNumbers) {
    const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const char* numbers[] = {"01", "02", "03", "04", "05", "06",
                             "07", "08", "09", "10", "11", "12"};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(MONTH2NUM(months[i]), numbers[i]);
    // A match needs the exact case and exactly three characters; anything else gives an empty
    // text, not an error.
    for (const char* other : {"jan", "JAN", "Ja", "Janu", "", "Dec "}) {
        EXPECT_EQ(MONTH2NUM(other), "") << other;
    }
}

TEST(Format, SortableStamp) {
    // The year comes from the last four characters, then the month number, then fifteen characters
    // from the month name on, with the blanks around the day replaced: "Jun  3 21:49:08" becomes
    // "Jun-03_21:49:08". The number must precede the name, because "Oct" sorts before "Sep".
    const std::pair<std::string, std::string> cases[] = {
        {"Thu Jun  3 21:49:08 1993", "1993_06/Jun-03_21:49:08"},
        {"Sat Dec 30 00:00:01 2023", "2023_12/Dec-30_00:00:01"},
        {"Mon Jan  1 09:05:00 2024", "2024_01/Jan-01_09:05:00"},
        {"Wed Oct 10 10:10:10 2029", "2029_10/Oct-10_10:10:10"},
        {"Xxx Foo  3 21:49:08 1993", "1993_/Foo-03_21:49:08"},  // unknown month: nothing
    };
    for (const auto& [stamp, want] : cases) {
        const std::string got = SWAPANDREMOVE(stamp);
        EXPECT_EQ(got, want) << stamp;
    }
    // Text order is time order across years, months, days and times.
    EXPECT_LT(SWAPANDREMOVE("Thu Sep  9 23:59:59 2021"), SWAPANDREMOVE("Sun Oct  3 00:00:00 2021"));
    // The leading year decides here, although month 12 is greater than 01.
    EXPECT_LT(SWAPANDREMOVE("Fri Dec 31 23:59:59 2021"), SWAPANDREMOVE("Sat Jan  1 00:00:00 2022"));
    EXPECT_LT(SWAPANDREMOVE("Thu Jun  3 21:49:08 1993"), SWAPANDREMOVE("Thu Jun 10 01:00:00 1993"));
}

TEST(Format, MalformedStampsGiveADefinedText) {
    // Short input yields whatever pieces exist. The blanks are replaced before the last four
    // characters are taken as the year, so "Thu Jun  3" gives "n-03"; with trailing text, the year
    // is simply its end, "xtra".
    const std::pair<std::string, std::string> cases[] = {
        {"", "_/"},
        {"ab", "ab_/"},
        {"Thu Jun", " Jun_06/Jun"},
        {"Thu Jun  3", "n-03_06/Jun-03"},
        {"Thu Jun  3 21:49:08 1993 extra", "xtra_06/Jun-03_21:49:08"},
    };
    for (const auto& [stamp, want] : cases) EXPECT_EQ(SWAPANDREMOVE(stamp), want) << stamp;
}

}  // namespace
}  // namespace brimlow
