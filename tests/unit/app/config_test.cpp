/*
 * Checks how the program's settings file turns into usable values: four raw lines are read, a line
 * is turned into a number, and a screen size is fitted to the desktop. The functions are tested
 * one by one, with no console or program state. Only the reading test touches the disk, through a
 * temporary file it removes at its end.
 */
#include "app/config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace brimlow {
namespace {

// The number at the start of a line counts and whatever follows it is ignored, so "12e" gives 12.
// Halves go to the even neighbour (30.5 to 30, 31.5 to 32), text without a leading number gives 0,
// and values too large are clamped to the int64_t limits.
TEST(Config, NumericValueOfALine) {
    struct Case {
        std::string line;
        int64_t value;
    } cases[] = {
        {"120", 120},         {"  40 rows", 40},  {"30.5", 30},   {"31.5", 32},  {"-2.5", -2},
        {"1e3", 1000},        {"+7", 7},          {".6", 1},      {"", 0},       {"abc", 0},
        {"inf", 0},           {"0x1F", 0},        {"- 5", 0},     {"1e999", INT64_MAX},
        {"-1e999", INT64_MIN}, {"12e", 12},       {std::string("4\0" "9", 3), 4}};
    for (const Case& c : cases) EXPECT_EQ(numeric_value(c.line), c.value) << c.line;
}

// A blank stands before the digits, and a fraction below 1 loses its leading zero.
TEST(Config, ReportNumbers) {
    EXPECT_EQ(report_number(5), " 5");
    EXPECT_EQ(report_number(1.25), " 1.25");
    EXPECT_EQ(report_number(20), " 20");
    EXPECT_EQ(report_number(0.75), " .75");
    EXPECT_EQ(report_number(0.25), " .25");
    EXPECT_EQ(report_number(0), " 0");
}

TEST(Config, ReadsExactlyFourLinesWithoutLineEndsOrNuls) {
    // The process id keeps test runs going on at the same time from sharing a file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("brimlow-ini-" + std::to_string(getpid()));
    std::array<std::string, 4> lines;
    EXPECT_FALSE(read_config_lines(path.string(), lines));
    // The unnamed stream is closed at the end of the statement, so the text is on disk before it
    // is read. The third line is cut at its NUL and the fifth is ignored.
    std::ofstream(path, std::ios::binary)
        << std::string("T\r\n120\r\n4") + std::string(1, '\0') + "0junk\r\n1\nfifth\n";
    ASSERT_TRUE(read_config_lines(path.string(), lines));
    EXPECT_EQ(lines, (std::array<std::string, 4>{"T", "120", "4", "1"}));
    std::ofstream(path, std::ios::binary) << "S\n" + std::string(10000, '9');
    ASSERT_TRUE(read_config_lines(path.string(), lines));
    EXPECT_EQ(lines[0], "S");
    EXPECT_EQ(lines[1].size(), 10000u);
    EXPECT_EQ(lines[2], "");  // a missing line reads as empty
    std::filesystem::remove(path);
}

// A 1920 x 1080 desktop with 16 x 32 cells holds 120 columns and 33 whole rows; the expected 32
// leaves one row over.
TEST(Config, ScreenSizesAreFittedToTheDesktop) {
    struct Case {
        int64_t columns, rows, cell_w, cell_h, desk_w, desk_h, want_columns, want_rows;
    };
    for (const Case& c : {
             Case{150, 40, 16, 32, 1920, 1080, 120, 32},  // a 2x font: what fits, not 186 x 48
             Case{150, 40, 8, 16, 1920, 1080, 150, 40},   // fits as it is
             Case{19, 4, 8, 16, 1920, 1080, 186, 48},     // below the minimums: the defaults
             Case{186, 48, 16, 32, 1920, 1080, 120, 32},  // defaults cut as well
             Case{5000, 5000, 8, 16, 0, 0, 5000, 5000},   // an unknown desktop limits nothing
         }) {
        // Copies, because fit_screen_size changes its first two arguments in place.
        int64_t columns = c.columns, rows = c.rows;
        fit_screen_size(columns, rows, c.cell_w, c.cell_h, c.desk_w, c.desk_h);
        EXPECT_EQ(columns, c.want_columns) << c.columns << "x" << c.rows;
        EXPECT_EQ(rows, c.want_rows) << c.columns << "x" << c.rows;
    }
}

}  // namespace
}  // namespace brimlow
