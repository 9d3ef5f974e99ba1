// The input panels, the filter and the three searches, driven through brimlow-headless. Each
// script first moves the pointer off the tool ribbon, where start-up put it.
#include <gtest/gtest.h>

#include <fstream>

#include "cells.h"

namespace brimlow::testing {
namespace {

// Scripts: the filter and the search panel opened by a tap of their key, the kept text
// cleared with Esc, a pattern typed and the panel closed by a second tap; then a wait for the
// command to finish.
std::string search(const std::string& pattern) {
    return "tap `\nwait 0.1\ntap Esc\n" + (pattern.empty() ? "" : "type " + pattern + "\n") +
           "tap `\nwait 1\n";
}
constexpr const char* kCtrlEnd = "down LCtrl\ndown End\nwait 0.05\nup End\nup LCtrl\nwait 0.1\n";

// The cells of a row between the box-drawing bars: part k of the row split at "│".
std::string between_bars(const std::string& row, size_t k) {
    size_t from = 0;
    for (size_t i = 0; i < k; ++i) {
        from = row.find("\u2502", from);
        if (from == std::string::npos) return "<no bar>";
        from += 3;
    }
    return row.substr(from, row.find("\u2502", from) - from);
}
// The field of an open panel (row 6), without its trailing blanks.
std::string field_of(const Frame& f) {
    return trimmed(between_bars(f[5], 2));
}
// Foreground and background of a cell as two hex digits, from a colour dump.
std::string colours_at(const Frame& c, int row, int column) {
    return c[static_cast<size_t>(row - 1)].substr(static_cast<size_t>(column - 1) * 2, 2);
}
// Rows of the list window (1-48) that hold `text`.
std::vector<int> rows_with(const Frame& f, const std::string& text) {
    std::vector<int> rows;
    for (size_t r = 0; r < 48; ++r)
        if (f[r].find(text) != std::string::npos) rows.push_back(static_cast<int>(r) + 1);
    return rows;
}

class FilterSearch : public ::testing::Test {
  protected:
    FilterSearch() { fx.config("\n186\n48\n"); }
    Fixture fx;
};

TEST_F(FilterSearch, PanelsLookAndColours) {
    for (int i = 0; i < 10; ++i) fx.file("file" + std::to_string(i), 1);  // 17 lines
    const HeadlessResult r = fx.run(
        "wait 2\nmouse 1 1\nwait 0.1\ntap /\nwait 0.3\ndump\ndump colors\ntap /\nwait 1.5\n"
        "tap `\nwait 0.3\ndump\ndump colors\ntap `\nwait 1\ndump\n");
    const std::vector<Frame> f = r.frames();
    ASSERT_EQ(f.size(), 5u);
    // The filter panel: title in the raised frame, sunken field frame, two help lines.
    EXPECT_EQ(f[0][3].find("\u250C\u2500[ /(released): Case-Insensitive Filter Panel, only "
                           "matching lines to be shown ]\u2500"),
              2u);
    EXPECT_EQ(trimmed(between_bars(f[0][7], 1)),
              " Edit keys, allowed: Home, Left, Right, End, Backspace, Del, Esc, /(released)");
    EXPECT_EQ(trimmed(between_bars(f[0][8], 1)),
              " Wildcards, allowed: '*' any character(s) or empty; '#' any character and not "
              "empty");
    EXPECT_EQ(field_of(f[0]), "");
    const Frame& c = f[1];
    EXPECT_EQ(colours_at(c, 4, 3), "74");   // raised: light top-left corner
    EXPECT_EQ(colours_at(c, 4, 91), "04");  // dark top-right corner
    EXPECT_EQ(colours_at(c, 10, 3), "74");
    EXPECT_EQ(colours_at(c, 10, 50), "04");  // dark bottom edge
    EXPECT_EQ(colours_at(c, 5, 4), "04");    // sunken: dark top-left of the field frame
    EXPECT_EQ(colours_at(c, 7, 50), "74");   // light bottom edge of the field frame
    EXPECT_EQ(colours_at(c, 6, 10), "74");   // the field in 7 on 4
    // The shadow: the list dimmed one cell right of and below the box.
    for (int row = 5; row <= 11; ++row) EXPECT_EQ(colours_at(c, row, 92), "80") << row;
    for (int column = 4; column <= 92; column += 11) EXPECT_EQ(colours_at(c, 11, column), "80");
    EXPECT_EQ(colours_at(c, 12, 50), "30");
    EXPECT_EQ(colours_at(c, 4, 92), "30");
    // The search panel: colour 6, its own title and help line.
    EXPECT_EQ(f[2][3].find("\u250C\u2500[ `(released): Case-Insensitive Search Panel, under "
                           "the INVERSE one, downward ]\u2500"),
              2u);
    EXPECT_EQ(trimmed(between_bars(f[2][7], 1)),
              " Edit keys, allowed: Home, Left, Right, End, Backspace, Del, Esc, `(released)");
    EXPECT_EQ(colours_at(f[3], 4, 3), "76");
    EXPECT_EQ(colours_at(f[3], 6, 10), "76");
    EXPECT_EQ(colours_at(f[3], 11, 60), "80");
    // Closed: the list is back.
    EXPECT_EQ(rows_with(f[4], "\u2502").size(), 0u);
}

TEST_F(FilterSearch, EditorKeys) {
    fx.file("a", 1);
    const std::string ninety(90, 'q');
    const HeadlessResult r =
        fx.run("wait 2\nmouse 1 1\nwait 0.1\ntap /\nwait 0.1\ntype " + ninety +
               "\nwait 0.2\ndump\n"         // 84 kept
               "tap Esc\nwait 0.2\ndump\n"  // Esc empties
               "type xy\ntap Home\ntap Backspace\ntap End\ntap Del\nwait 0.2\ndump\n"
               "tap Left\ntap Del\ntap Enter\ntap Tab\ntype `\ndown 200\nup 200\ntap Ins\n"
               "tap Right\ntap Right\ntype z\nwait 0.2\ndump\n"
               "tap /\nwait 1.5\n"  // the slash ends the input, it is never typed into it
               // Opened again: the text is offered with the cursor at the start.
               "tap /\nwait 0.2\ndump\ntype A\nwait 0.2\ndump\ntap Esc\ntap /\nwait 1.5\n"
               // The search panel takes the slash but not the back-quote.
               "tap `\nwait 0.1\ntype /a\nwait 0.2\ndump\ntap Esc\ntap `\nwait 1\n");
    const std::vector<Frame> f = r.frames();
    ASSERT_EQ(f.size(), 7u);
    EXPECT_EQ(field_of(f[0]), std::string(84, 'q'));
    EXPECT_EQ(rows_with(f[1], "Edit keys").size(), 1u);
    EXPECT_EQ(field_of(f[1]), "");
    EXPECT_EQ(field_of(f[2]), "xy");  // Backspace at the first cell, Del after the last
    // Left, Del removed the y; Enter, Tab, a byte above 126 and Ins did nothing; the
    // back-quote is typable here; Right stops after the last character.
    EXPECT_EQ(field_of(f[3]), "x`z");
    EXPECT_EQ(field_of(f[4]), "x`z");
    EXPECT_EQ(field_of(f[5]), "Ax`z");
    EXPECT_EQ(field_of(f[6]), "/a");
}

TEST_F(FilterSearch, SecondPressDuringTheFlushReturnsToEditing) {
    fx.file("abc1", 1);
    fx.file("other", 1);
    const HeadlessResult r = fx.run(
        "wait 2\nmouse 1 1\nwait 0.1\ntap /\nwait 0.1\ntype abc\ndown /\nwait 0.05\nup /\nwait "
        "0.07\ndown /\n"
        "wait 0.3\ndump\ntype *\nup /\nwait 1.5\ndump\n");
    const std::vector<Frame> f = r.frames();
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(field_of(f[0]), "abc");  // still editing
    // The pattern went on being edited: "*abc" does not end the line; the cursor was at the
    // start, so the star went in front.
    EXPECT_EQ(trimmed(f[1][0]), " Empty List");
    EXPECT_EQ(position_of(f[1][48]), "Offset: 000%; Line: 1]");
}

TEST_F(FilterSearch, DirectoryFilterMatchesWholeLinesOfTheFullView) {
    for (const char* name : {"abc", "xABCy", "abcd", "other"}) fx.file(name, 1);
    const HeadlessResult r =
        fx.run("wait 2\nmouse 1 1\nwait 0.1\n" + filter("abc") + "dump\n" + filter("*abc*") +
               "dump\n" + filter("*other*") + "dump\n" + filter("") + "dump\n");
    const std::vector<Frame> f = r.frames();
    ASSERT_EQ(f.size(), 4u);
    // Directory lines have columns: no line equals "abc".
    EXPECT_EQ(trimmed(f[0][0]), " Empty List");
    for (size_t row = 1; row < 48; ++row) EXPECT_EQ(trimmed(f[0][row]), "");
    EXPECT_EQ(position_of(f[0][48]), "Offset: 000%; Line: 1]");
    EXPECT_NE(f[0][48].find("LastKeyMouseInput: Released '/';"), std::string::npos);
    // Stars around it: every line that holds it, any case; the inverse line on line 1.
    EXPECT_EQ(rows_with(f[1], " abc ").size() + rows_with(f[1], " xABCy ").size() +
                  rows_with(f[1], " abcd ").size(),
              3u);
    EXPECT_EQ(trimmed(f[1][3]), "");
    EXPECT_EQ(position_of(f[1][48]), "Offset: 033%; Line: 1]");
    // A filter over a filter filters the full view.
    EXPECT_EQ(rows_with(f[2], " other ").size(), 1u);
    EXPECT_EQ(trimmed(f[2][1]), "");
    // The empty pattern: the full view again (4 files, two directories, 5 trailer lines).
    EXPECT_EQ(trimmed(f[3][10]).substr(0, 10), "TotalSize:");
    EXPECT_EQ(position_of(f[3][48]), "Offset: 009%; Line: 01]");
}

TEST_F(FilterSearch, PatternsOfStarsHashesAndHighBytes) {
    fx.file("x", 1);
    const HeadlessResult r = fx.run("wait 2\nmouse 1 1\nwait 0.1\n" + filter(std::string(84, '*')) +
                                    "dump\n" + filter(std::string(84, '#')) + "dump\n" +
                                    "tap /\nwait 0.1\ntap Esc\ndown 233\nup 233\ndown 128\nup 128\n"
                                    "wait 0.2\ndump\ntap /\nwait 1.5\ndump\n");
    const std::vector<Frame> f = r.frames();
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(position_of(f[0][48]), "Offset: 012%; Line: 1]");  // all 8 lines
    EXPECT_EQ(trimmed(f[0][7]).substr(0, 10), "TotalSize:");
    EXPECT_EQ(trimmed(f[1][0]), " Empty List");  // no line of exactly 84 characters
    EXPECT_EQ(field_of(f[2]), "");               // bytes above 126 are never inserted
    EXPECT_EQ(trimmed(f[3][7]).substr(0, 10), "TotalSize:");
}

// Hex view fixtures: a start directory holding only `name`; the script prefix that opens it.
class FilterHexView : public FilterSearch {
  protected:
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(fx.start() / name, std::ios::binary) << bytes;
        // Where the listing puts the file: the first run shows it.
        const HeadlessResult r = fx.run("wait 2\nmouse 1 1\nwait 0.1\ndump\n");
        const std::vector<int> rows = rows_with(r.frames().at(0), " " + name);
        ASSERT_EQ(rows.size(), 1u);
        open = "wait 2\nmouse 1 1\nwait 0.1\n";
        for (int i = 1; i < rows[0]; ++i) open += "tap Down\n";
        open += "tap Enter\nwait 1\n";
    }
    std::string open;
};

TEST_F(FilterHexView, PairsAcrossRecordsAndSpacesForNulBytes) {
    // Ten records, each starting with its number ('0' + n), so a row shows which it is.
    std::string bytes(640, '.');
    for (int n = 1; n <= 10; ++n)
        bytes[static_cast<size_t>(n - 1) * 64] = static_cast<char>('0' + n);
    bytes.replace(2 * 64 - 2, 2, "el");  // records 2 and 3 only together
    bytes.replace(2 * 64 + 1, 1, "F");
    bytes[2 * 64] = 'F';
    bytes[2 * 64 + 1] = '3';
    bytes.replace(4 * 64 + 10, 3, "ELF");                // record 5 alone
    bytes.replace(6 * 64 + 5, 2, std::string(2, '\0'));  // record 7 holds NULs
    write("data.bin", bytes);
    const HeadlessResult r = fx.run(open + "dump\n" + filter("elf") + "dump\n" + filter(" ") +
                                    "dump\n" + kCtrlEnd + "dump\n");
    const std::vector<Frame> f = r.frames();
    ASSERT_EQ(f.size(), 4u);
    ASSERT_EQ(f[0][1].substr(0, 1), "2");  // the hex view is open
    auto first = [](const std::string& row) { return row.substr(0, 1); };
    EXPECT_EQ(first(f[1][0]), "2");
    EXPECT_EQ(first(f[1][1]), "F");  // record 3 starts with the F of the pair
    EXPECT_EQ(first(f[1][2]), "5");
    EXPECT_EQ(trimmed(f[1][3]), "");
    EXPECT_EQ(position_of(f[1][48]), "Offset: 033%; Line: 1]");
    EXPECT_EQ(first(f[2][0]), "7");  // the space matched the NUL bytes
    EXPECT_EQ(trimmed(f[2][1]), "");
    EXPECT_EQ(position_of(f[3][48]), "Offset: 100%; Line: 1]");
}

TEST_F(FilterHexView, EscMidFilterKeepsTheMatchesSoFar) {
    // 64 MiB of 'x': every record matches, so the matches kept count the records tested.
    const int64_t records = 1 << 20;
    write("big.bin", std::string(static_cast<size_t>(records * 64), 'x'));
    // The filter starts about 0.65 s after the slash is released (editor pass, flush, busy
    // pause) and takes 1 ms of virtual time per progress frame (8,192 records). Esc held
    // for a moment, then Esc pressed and released at once (already up when the filter looks
    // for its release): neither hangs.
    for (const char* esc : {"tap Esc\n", "down Esc\nup Esc\n"}) {
        const HeadlessResult r =
            fx.run(open + "tap /\nwait 0.1\ntype X\ndown /\nwait 0.05\nup /\nwait 0.7\n" + esc +
                   "wait 1\ndump\n" + kCtrlEnd + "dump\n" + filter("") + "dump\n");
        const std::vector<Frame> f = r.frames();
        ASSERT_EQ(f.size(), 3u) << esc;
        EXPECT_EQ(position_of(f[0][48]).substr(0, 14), "Offset: 000%; ");
        const long kept = line_of(f[1][48]);
        EXPECT_GT(kept, 1) << esc;
        EXPECT_LT(kept, records) << esc;
        // Esc came with a progress frame and was taken at the next record.
        EXPECT_EQ(kept % 8192, 1) << esc << " " << kept;
        // The program goes on: the empty pattern brings the whole file back.
        EXPECT_EQ(position_of(f[2][48]), "Offset: 000%; Line: 0,000,001]") << esc;
    }
}

TEST_F(FilterHexView, ProgressBarWhileFilteringAFile) {
    write("big.bin", std::string(static_cast<size_t>(64 * 8192 * 40), 'y'));
    const HeadlessResult r =
        fx.run(open + "tap /\nwait 0.1\ntype Q\ndown /\nwait 0.05\nup /\ntrace\nwait 1.5\n");
    bool bar = false;
    for (const Frame& f : r.frames()) {
        const std::string& s = f[48];
        if (s.rfind("[Status: BUSY; \u2591", 0) == 0 &&
            s.find("To skip the rest, press 'Esc', ") != std::string::npos &&
            s.find(" KB/s") != std::string::npos)
            bar = true;
    }
    EXPECT_TRUE(bar);
    EXPECT_EQ(trimmed(r.frames().back()[0]), " Empty List");
}

TEST_F(FilterSearch, BackQuoteSearchRunsDownFromBelowTheInverseLine) {
    // Names appended, not `"n" + std::to_string(...)`: GCC 12 misreads that at -O3 (-Wrestrict).
    for (int i = 0; i < 12; ++i) fx.file(std::string("n").append(std::to_string(100 + i)), 1);
    const Frame list = fx.run("wait 2\nmouse 1 1\nwait 0.1\ndump\n").frames().at(0);
    auto name_on = [&](size_t row) {
        return trimmed(list[row]).substr(trimmed(list[row]).rfind(' ') + 1);
    };
    const std::string home = "down LCtrl\ndown Home\nwait 0.05\nup Home\nup LCtrl\nwait 0.1\n";
    const HeadlessResult r =
        fx.run("wait 2\nmouse 1 1\nwait 0.1\n" + search("*" + name_on(0)) + "dump\n" + home +
               search("*" + name_on(4)) + "dump\n" + search("") + "dump\n");
    const std::vector<Frame> f = r.frames();
    ASSERT_EQ(f.size(), 3u);
    // The line under the inverse line is never tested: the search ran to the last line.
    EXPECT_EQ(position_of(f[0][48]), "Offset: 100%; Line: 19]");
    EXPECT_EQ(position_of(f[1][48]), "Offset: 026%; Line: 05]");  // found, stopped on it
    // The empty pattern matches only an empty line: the one before the trailer's Path line.
    EXPECT_EQ(position_of(f[2][48]), "Offset: 079%; Line: 15]");
}

TEST_F(FilterSearch, TypedKeyStopsTheAnimatedSearch) {
    for (int i = 0; i < 293; ++i)
        fx.file(std::string("m").append(std::to_string(1000 + i)), 1);  // 300 lines
    // One line per presented frame: the search needs about 0.3 s to the end.
    const HeadlessResult r = fx.run(
        "wait 2\nmouse 1 1\nwait 0.1\ntap `\nwait 0.1\ntype zzz\ndown `\nwait 0.05\nup `\n"
        "wait 0.25\ntap q\nwait 1\ndump\ndump colors\n");
    const std::vector<Frame> f = r.frames();
    ASSERT_EQ(f.size(), 2u);
    const long line = line_of(f[0][48]);
    EXPECT_GT(line, 48);
    EXPECT_LT(line, 300);
    // The inverse line is on the last row, where the search stopped.
    EXPECT_EQ(colours_at(f[1], 48, 1), "03");
}

TEST_F(FilterSearch, ClipboardSearchTakesTheFirstLineWithoutItsCarriageReturn) {
    // Searched in a filtered view (where the sorts are refused): the F3 searches compare the
    // lines of the view in sight.
    for (int i = 0; i < 12; ++i) fx.file(std::string("c").append(std::to_string(100 + i)), 1);
    const std::string filtered = "wait 2\nmouse 1 1\nwait 0.1\n" + filter("*c1*");
    const Frame list = fx.run(filtered + "dump\n").frames().at(0);
    ASSERT_EQ(trimmed(list[12]), "");
    const std::string name = trimmed(list[6]).substr(trimmed(list[6]).rfind(' ') + 1);
    const std::string f3 = "down LShift\ndown F3\nwait 0.05\nup F3\nup LShift\nwait 0.3\n";
    const std::string home = "down LCtrl\ndown Home\nwait 0.05\nup Home\nup LCtrl\nwait 0.1\n";
    const std::string big(10 << 20, 'b');
    const HeadlessResult r =
        fx.run(filtered + "clipboard " + name + "\\r\\nsecond line\n" + f3 + "dump\n" + home +
               "clipboard " + big + "\n" + f3 + "dump\n" + home + "clipboard \\x00\\xff\\xe9\n" +
               f3 + "dump\n" + home + "clipboard\n" + f3 + "dump\n" +
               "down LAlt\ndown F3\nwait 0.05\n"
               "up F3\nup LAlt\nwait 0.3\ndump\n");
    const std::vector<Frame> f = r.frames();
    ASSERT_EQ(f.size(), 5u);
    EXPECT_EQ(position_of(f[0][48]), "Offset: 058%; Line: 07]");
    EXPECT_EQ(line_of(f[1][48]), 12);  // 10 MB: found nowhere, stops on the last line
    EXPECT_EQ(line_of(f[2][48]), 12);  // binary bytes with a NUL
    // No clipboard text (no owner): the empty pattern finds the next non-empty line; so does
    // left Alt + F3 with its empty CURRENTWORD.
    EXPECT_EQ(line_of(f[3][48]), 2);
    EXPECT_EQ(line_of(f[4][48]), 3);
}

// In the directory list the F3 release that ended a clipboard search is the search's: the list
// is not sorted by time in the next pass, and the inverse line stays on the line found.
TEST_F(FilterSearch, TheF3ReleaseOfASearchDoesNotSortTheList) {
    for (int i = 0; i < 12; ++i) fx.file(std::string("d").append(std::to_string(100 + i)), 1);
    const std::string start = "wait 2\nmouse 1 1\nwait 0.1\n";
    const Frame list = fx.run(start + "dump\n").frames().at(0);
    long row = 14;  // the last entry
    while (row > 1 && list[row - 1].find(" d1") == std::string::npos) --row;
    const std::string name = trimmed(list[row - 1]).substr(trimmed(list[row - 1]).rfind(' ') + 1);
    const std::string f3 = "down LShift\ndown F3\nwait 0.05\nup F3\nup LShift\nwait 0.3\n";
    const HeadlessResult r =
        fx.run(start + "clipboard " + name + "\n" + f3 + "wait 1\ndump\ntap F3\nwait 1\ndump\n");
    const std::vector<Frame> f = r.frames();
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(line_of(f[0][48]), row);
    EXPECT_EQ(f[0][48].find("F3 released"), std::string::npos);
    // A plain F3 release still sorts by time, back on line 1.
    EXPECT_NE(f[1][48].find("LastKeyMouseInput: F3 released;"), std::string::npos);
    EXPECT_EQ(line_of(f[1][48]), 1);
}

// In the hex view of a large file the F3 searches show their progress and stop on Esc, as the
// hex filter does, and give the status row back.
TEST_F(FilterSearch, F3SearchesOfALargeHexViewShowProgressAndStopOnEsc) {
    fx.file("big.bin", 0);
    fs::resize_file(fx.start() / "big.bin", int64_t{1} << 26);  // sparse: 1,048,576 lines
    int row = -1;
    const Frame list = fx.run("wait 2\nmouse 1 1\nwait 0.1\ndump\n").frames().at(0);
    for (size_t i = 0; i < 10; ++i)
        if (trimmed(list[i]).size() > 58 && trimmed(list[i]).substr(58) == "big.bin")
            row = static_cast<int>(i);
    ASSERT_GE(row, 0);
    std::string script = "wait 2\nmouse 1 1\nwait 0.1\n";
    for (int i = 0; i < row; ++i) script += "tap Down\n";
    script += "tap Enter\nwait 1\nclipboard nowhere\n";
    script += "down LShift\ndown F3\nwait 0.05\nup F3\nup LShift\nwait 0.03\ndump\n";
    script += "tap Esc\nwait 0.5\ndump\n";
    const std::vector<Frame> f = fx.run(script).frames();
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0][48].rfind("[Status: BUSY; \u2591", 0), 0u) << f[0][48];
    EXPECT_NE(f[0][48].find("To skip the rest, press 'Esc', "), std::string::npos);
    EXPECT_EQ(f[1][48].rfind("[Status: DONE; ", 0), 0u) << f[1][48];
    const long line = line_of(f[1][48]);
    EXPECT_GT(line, 8192);
    EXPECT_LT(line, 1048576);  // stopped before the end
}

}  // namespace
}  // namespace brimlow::testing
