// The scroll benchmarks' report and the sort command on lists too short to sort, on a console
// that draws into memory.
#include <gtest/gtest.h>

#include <string>

#include "app/cmd_scroll_benchmarks.h"
#include "app/cmd_sort.h"
#include "console/console.h"
#include "console/null_backend.h"
#include "screen/list_window.h"

namespace brimlow {
namespace {

// Each case builds its own Screen, so no flag, cursor position or status row carries over from the
// case before. The console has 49 rows for a YDIMROW of 48: the extra last row is the status row
// that status_row() reads.
struct Screen {
    explicit Screen(int64_t columns) {
        s.XDIMCOL = columns;
        s.YDIMROW = 48;
        con.NewScreen(columns, 49);
        // Comes after XDIMCOL and YDIMROW are set, because this call is given nothing but the
        // state to work from.
        size_window_rows(s);
    }
    std::string status_row() const { return con.screen().row_text(49); }
    // Must stay declared before con: members are built in declaration order, and con is
    // constructed on this backend.
    console::NullBackend backend;
    console::Console con{backend};
    State s;
};

// The report between the brackets, without its trailing blanks.
std::string report(const Screen& sc) {
    const std::string row = sc.status_row();
    // The search starts just left of the closing bracket, so a row needs at least two characters.
    // The index found also serves as the length, since the text starts at 1: in "[ab  ]" it is 2,
    // which gives "ab". An all-blank report stops at the opening bracket, index 0, and gives "".
    const size_t end = row.find_last_not_of(' ', row.size() - 2);
    return row.substr(1, end);
}

TEST(ScrollReport, FormsRatesAndElapsedTimes) {
    const std::string lps =
        " LPS (Line-By-Line or Line granularity Scroll Rate; LPS stands for Lines-Per-Second)";
    const std::string pps =
        " PPS (Page-By-Page or Page granularity Scroll Rate; PPS stands for Pages-Per-Second)";
    // start and end are seconds since midnight, so 86392 to 12 is 8 + 12 = 20 seconds. A page is
    // 48 lines here: 10000 lines in 10 seconds are 1000 / 48 = 20.83 pages a second, shown as 21.
    // Exact halves go to the even number. The rate is left out at 130 columns and appears at 131.
    struct Case {
        int64_t columns, lines, start, end;
        bool page;
        std::string expected;
    } cases[] = {
        {186, 10000, 36000, 36020, false, "DOWNed in 20 second(s), or 500" + lps},
        {186, 10000, 36000, 36010, true, "PGDNed in 10 second(s), or 21" + pps},  // 20.83
        {130, 10000, 36000, 36020, false, "DOWNed in 20 second(s)."},
        {131, 10000, 36000, 36010, true, "PGDNed in 10 second(s), or 21" + pps},
        {130, 10000, 36000, 36010, true, "PGDNed in 10 second(s)."},
        {186, 7, 500, 500, false, "DOWNed in 1 second(s), or 7" + lps},  // no time passed
        {186, 2500, 36000, 36002, false, "DOWNed in 2 second(s), or 1,250" + lps},
        {186, 10000, 36000, 36016, false, "DOWNed in 16 second(s), or 625" + lps},
        {186, 25, 0, 2, false, "DOWNed in 2 second(s), or 12" + lps},  // 12.5 -> 12
        {186, 35, 0, 2, false, "DOWNed in 2 second(s), or 18" + lps},  // 17.5 -> 18
        // Across midnight, up to 32,767 seconds: the true length.
        {186, 10000, 86392, 12, false, "DOWNed in 20 second(s), or 500" + lps},
        {186, 30400, 86000, 30000, false, "DOWNed in 30400 second(s), or 1" + lps},
        {186, 32767, 20000, 52767, false, "DOWNed in 32767 second(s), or 1" + lps},
        // Longer runs stop at the 16-bit count.
        {186, 32767, 80000, 30000, false, "DOWNed in 32767 second(s), or 1" + lps},
        {186, 32767, 0, 40000, false, "DOWNed in 32767 second(s), or 1" + lps},
    };
    for (const Case& c : cases) {
        Screen sc(c.columns);
        // No list is loaded: the number of lines scrolled comes from FILECOUNT alone.
        sc.s.FILECOUNT = c.lines;
        sc.s.TIMESCROLLA = c.start;
        sc.s.TIMESCROLLB = c.end;
        (c.page ? sc.s.PAGESCROLLBENCHMARK : sc.s.LINESCROLLBENCHMARK) = 1;
        // Parks the text cursor away from the status row, so the checks at the end can tell
        // whether the report put it back.
        sc.con.Locate(7, 9, 0, 30, 31);
        REPORTTIMETOSCROLL(sc.s, sc.con);
        EXPECT_EQ(report(sc), c.expected) << c.start << " " << c.end;
        const std::string row = sc.status_row();
        EXPECT_EQ(row.front(), '[');
        EXPECT_EQ(row.back(), ']');
        // The opening bracket and the text after it have different colours, so both cells are
        // checked.
        EXPECT_EQ(sc.con.screen().cell(49, 1).fg, 9);
        EXPECT_EQ(sc.con.screen().cell(49, 2).fg, 4);
        // The text cursor is back where it was.
        EXPECT_EQ(sc.con.CursorRow(), 7);
        EXPECT_EQ(sc.con.CursorColumn(), 9);
    }
}

// With nothing to reorder, the command must still move the sort mark, use up the key release and
// report DONE, while the list and the cursor stay put.
TEST(SortCommand, FewerThanTwoEntriesChangeOnlyTheMarkAndTheStatus) {
    for (int64_t entries : {0, 1}) {
        Screen sc(186);
        sc.s.FILEARRAY = {" FILE.....  ..................1  2021_05/May-05_05:05:05  only",
                          "",
                          "Path: x",
                          "Directories: 0",
                          "Files: 1",
                          "TotalSize: 1"};
        // Without its only entry the list is just the blank line and the four summary lines, so
        // FILECOUNT becomes 5 instead of 6.
        if (entries == 0) sc.s.FILEARRAY.erase(sc.s.FILEARRAY.begin());
        // The column arrays keep two elements in both runs; only FILEARRAY and the two counts
        // differ.
        sc.s.FILETY.assign(2, " FILE.....");
        sc.s.FILESI.assign(2, "..................1");
        sc.s.FILETM.assign(2, "2021_05/May-05_05:05:05");
        sc.s.FILENA.assign(2, "only");
        sc.s.POSIX_FILEDIRCOUNT = entries;
        sc.s.FILECOUNT = static_cast<int64_t>(sc.s.FILEARRAY.size());
        sc.s.CURRENTLINE = 3;
        sc.s.CRY = 3;
        sc.s.ISF3RELEASED_FLAG = 1;
        const State before = sc.s;
        step_column_sorts_command(sc.s, sc.con);
        EXPECT_EQ(sc.s.WHICHCOLUMNISSORTED, 3);
        // A flag left at 1 would make the same key release count again at the next call.
        EXPECT_EQ(sc.s.ISF3RELEASED_FLAG, 0);
        EXPECT_EQ(sc.s.FILEARRAY, before.FILEARRAY);
        EXPECT_EQ(sc.s.CURRENTLINE, 3);
        EXPECT_EQ(sc.s.CRY, 3);
        // Compares only the first 46 characters, the length of the expected text; what follows on
        // the row is left open.
        EXPECT_EQ(sc.status_row().substr(0, 46), "[Status: DONE; LastKeyMouseInput: F3 released;");
    }
}

// Either condition is enough to refuse: the first three cases have a wrong view without a filter,
// the fourth has the right view with one. A refusal leaves the sort mark at 0 and does not name
// the key on the status row.
TEST(SortCommand, RefusedOutsideTheDirectoryListOrWithAFilter) {
    struct Case {
        Mode view;
        int64_t filter;
    } cases[] = {{Mode::TreeFile, 0}, {Mode::TreeDirectory, 0}, {Mode::Hex, 0},
                 {Mode::Directory, 1}, {Mode::TreeFile, 1}};
    for (const Case& c : cases) {
        Screen sc(186);
        sc.s.mode = ViewMode(c.view);
        sc.s.FILTER_APPLY_FLAG = c.filter;
        sc.s.ISF1RELEASED_FLAG = 1;
        step_column_sorts_command(sc.s, sc.con);
        EXPECT_EQ(sc.s.WHICHCOLUMNISSORTED, 0);
        EXPECT_EQ(sc.status_row().find("F1 released"), std::string::npos);
    }
}

}  // namespace
}  // namespace brimlow
