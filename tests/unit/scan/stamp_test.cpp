// Time stamps and the fixed part of the file-walk line.
#include "scan/stamp.h"

#include <gtest/gtest.h>

#include <string>

#include "scan/scan.h"
#include "scan/tree_line.h"
#include "tests/unit/scan/temp_tree.h"

namespace {

using scan_test::ctime_stamp;
using scan_test::local_time;
using scan_test::Zone;

std::string stamp_of(int64_t seconds) {
    char out[scan::STAMP_BYTES];
    scan::load_local_zone();
    scan::format_stamp(seconds, out);
    return std::string(out, sizeof out);
}

std::string sortable_of(const std::string& stamp) {
    char out[scan::SORTABLE_STAMP_BYTES];
    scan::sortable_stamp(stamp.c_str(), out);
    return std::string(out, sizeof out);
}

TEST(Stamp, MatchesTheSystemStampInEveryZone) {
    // Zones with daylight saving on either hemisphere, a 45-minute offset and a zone far
    // from UTC, at times around their changes, before 1970, single-digit days, leap days.
    const char* zones[] = {
        "UTC0",           "Europe/Berlin",     "America/New_York", "Australia/Sydney",
        "Asia/Kathmandu", "Pacific/Kiritimati"};
    const int64_t times[] = {0,          -1,         -86400 * 365, 739144148,  951782400,
                             1711846799, 1711846800, 1711850400,   1730595600, 1730599200,
                             1743289200, 2147483647, 4102444800,   1262304000, 1735689599};
    for (const char* tz : zones) {
        Zone zone(tz);
        for (int64_t t : times) EXPECT_EQ(stamp_of(t), ctime_stamp(t)) << tz << " " << t;
    }
}

TEST(Stamp, MatchesTheSystemStampDayByDay) {
    // Every 7 h 13 min through years with daylight saving changes, the ends of the range the
    // scans convert by day, and far outside it: the day table must agree with the system's
    // conversion at every change of offset, in a zone whose changes move at odd minutes.
    const char* zones[] = {"Europe/Berlin", "America/St_Johns", "Australia/Lord_Howe",
                           "Asia/Kathmandu", "UTC0"};
    const int64_t step = 7 * 3600 + 13 * 60;
    for (const char* tz : zones) {
        Zone zone(tz);
        scan::load_local_zone();  // once: the days are converted from the table after
        char out[scan::STAMP_BYTES];
        for (int64_t t = 1262304000; t < 1262304000 + 5 * 366 * 86400LL; t += step) {
            scan::format_stamp(t, out);
            ASSERT_EQ(std::string(out, sizeof out), ctime_stamp(t)) << tz << " " << t;
        }
        for (int64_t t : {-2208988800LL, -2208988801LL, -2208902400LL, 4133980799LL, 4133894400LL,
                          4134067200LL, 253402000000LL})
            EXPECT_EQ(stamp_of(t), ctime_stamp(t)) << tz << " " << t;
    }
}

TEST(Stamp, DayBelowTenIsBlankPadded) {
    Zone zone("Europe/Berlin");
    EXPECT_EQ(stamp_of(local_time(1993, 6, 3, 21, 49, 8)), "Thu Jun  3 21:49:08 1993");
    EXPECT_EQ(stamp_of(local_time(2024, 12, 30, 0, 0, 59)), "Mon Dec 30 00:00:59 2024");
}

TEST(Stamp, SortableForm) {
    EXPECT_EQ(sortable_of("Thu Jun  3 21:49:08 1993"), "1993_06/Jun-03_21:49:08");
    EXPECT_EQ(sortable_of("Mon Dec 30 00:00:59 2024"), "2024_12/Dec-30_00:00:59");
    EXPECT_EQ(sortable_of("Sat Jan 10 09:05:00 2015"), "2015_01/Jan-10_09:05:00");
}

TEST(TreeLinePrefix, SizeFieldAndClass) {
    Zone zone("UTC0");
    struct Case {
        int64_t size;
        const char* field;
    };
    const Case cases[] = {
        {0, "000,000,000,000,000  [B]"},
        {5, "000,000,000,000,005  [B]"},
        {999, "000,000,000,000,999  [B]"},
        {1000, "000,000,000,001,000 [KB]"},
        {4096, "000,000,000,004,096 [KB]"},
        {999999, "000,000,000,999,999 [KB]"},
        {1000000, "000,000,001,000,000 [MB]"},
        {999999999, "000,000,999,999,999 [MB]"},
        {1000000000, "000,001,000,000,000 [GB]"},
        {999999999999, "000,999,999,999,999 [GB]"},
        {1000000000000, "001,000,000,000,000 [TB]"},
        {999999999999999, "999,999,999,999,999 [TB]"},
        // Ten to the 15th and more lose their leading digits; the class counts them all.
        {1000000000000000, "000,000,000,000,000 [TB]"},
        {1234567890123456789, "567,890,123,456,789 [TB]"},
        {INT64_MAX, "372,036,854,775,807 [TB]"},
        {-7, "000,000,000,000,000  [B]"},
    };
    for (Case c : cases) {
        char out[scan::TREE_LINE_PREFIX_BYTES];
        scan::format_file_line_prefix(c.size, 0, out);
        EXPECT_EQ(std::string(out, 24), c.field) << c.size;
    }
}

TEST(TreeLinePrefix, TimeAndBlanks) {
    Zone zone("Europe/Berlin");
    char out[scan::TREE_LINE_PREFIX_BYTES];
    scan::load_local_zone();
    scan::format_file_line_prefix(1234, local_time(1993, 6, 3, 21, 49, 8), out);
    EXPECT_EQ(std::string(out, sizeof out), "000,000,000,001,234 [KB]  1993_06/Jun-03_21:49:08  ");
}

}  // namespace
