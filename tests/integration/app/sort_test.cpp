// The column sorts on F1-F4, through the real keys on the headless back end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <string>
#include <vector>

#include "console/cp437.h"
#include "harness.h"

namespace brimlow::testing {
namespace {

constexpr time_t kT = 1600000000;  // 2020-09-13, a base for the modification times

// The names of the entry lines of a frame's list window, as the window shows them (trailing
// blanks trimmed), in order.
std::vector<std::string> names_of(const Frame& f) {
    std::vector<std::string> names;
    for (size_t r = 0; r < 48 && r < f.size(); ++r) {
        const std::string head = f[r].substr(0, 10);
        if (head == " FILE....." || head == " DIRECTORY") names.push_back(trimmed(f[r].substr(58)));
    }
    return names;
}

// Only the names that are not "." or "..".
std::vector<std::string> without_dots(std::vector<std::string> names) {
    std::erase_if(names, [](const std::string& n) { return n == "." || n == ".."; });
    return names;
}

std::string shown(const std::string& bytes) {
    return console::cp437_to_utf8(bytes);
}

const std::string kLong = "L" + std::string(254, 'x');  // a 255-byte name

void set_mtime(const fs::path& p, time_t t) {
    utimbuf times{t, t};
    utime(p.c_str(), &times);
}

// Files of chosen sizes and times, a sub-directory, and a file as large as the sub-directory
// reports itself, on a screen wide enough to show every name whole.
void make_sort_fixture(Fixture& fx) {
    fx.config("\n320\n48\n");
    fx.dir("sub");
    struct stat st {};
    stat((fx.start() / "sub").c_str(), &st);
    fx.file("a", 10, kT + 100);
    fx.file("B", 9, kT + 300);
    fx.file("b", 10, kT + 50);
    fx.file("c", 1000, kT + 10);
    fx.file("d", static_cast<size_t>(st.st_size), kT + 20);
    fx.file("\xC3\xA9t\xC3\xA9", 5, kT + 400);
    fx.file(
        "\x01"
        "ctl",
        7, kT + 500);
    fx.file(kLong, 3, kT + 600);
    fx.file("tail  ", 2, kT + 700);
    fx.file("tail", 2, kT + 700);
    set_mtime(fx.start() / "sub", kT + 30);
}

// Taps a key, dumps the busy frame, then the frame after the sort.
std::string sort_key(const std::string& key) {
    return "tap " + key + "\nwait 0.2\ndump\nwait 1\ndump\n";
}

TEST(ColumnSort, EachKeyOrdersByItsColumnThenTheFollowingOnes) {
    Fixture fx;
    make_sort_fixture(fx);
    const HeadlessResult r =
        fx.run("wait 2\nmouse 1 1\nwait 0.1\ndump\n" + sort_key("F1") + sort_key("F2") +
               sort_key("F3") + sort_key("F4") + sort_key("F4"));
    const std::vector<Frame> f = r.frames();
    ASSERT_EQ(f.size(), 11u) << r.out.substr(0, 3000);
    const std::string tail = "tail", ete = shown("\xC3\xA9t\xC3\xA9"),
                      ctl = shown(
                          "\x01"
                          "ctl");
    // Files in the order of their sizes (size ties by time, time ties by name).
    const std::vector<std::string> by_size = {tail, tail, kLong, ete, ctl, "B", "b", "a", "c", "d"};

    // F1: every directory before every file; the files by size.
    const std::vector<std::string> f1 = names_of(f[2]);
    ASSERT_EQ(f1.size(), 13u);
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(f[2][k].substr(0, 10), " DIRECTORY") << k;
    EXPECT_EQ(std::vector<std::string>(f1.begin() + 3, f1.end()), by_size);
    // F2: numeric order; the sub-directory comes right before the file of its size.
    const std::vector<std::string> f2 = without_dots(names_of(f[4]));
    std::vector<std::string> f2_expected = by_size;
    f2_expected.insert(f2_expected.end() - 1, "sub");
    EXPECT_EQ(f2, f2_expected);
    // F3: oldest first.
    EXPECT_EQ(
        without_dots(names_of(f[6])),
        (std::vector<std::string>{"c", "d", "sub", "b", "a", "B", ete, ctl, kLong, tail, tail}));
    // F4: byte order, case-sensitive; "." before "..".
    const std::vector<std::string> f4 = {ctl, ".", "..",  "B",  kLong, "a", "b",
                                         "c", "d", "sub", tail, tail,  ete};
    EXPECT_EQ(names_of(f[8]), f4);
    EXPECT_EQ(names_of(f[10]), f4);  // F4 again: the same ascending order
    EXPECT_EQ(f[10], f[8]);

    // The busy and done texts name the key.
    for (int key = 1; key <= 4; ++key) {
        const std::string name = std::string("F").append(std::to_string(key)).append(" released;");
        EXPECT_EQ(f[2 * key - 1][48].substr(0, 34 + name.size()),
                  "[Status: BUSY; LastKeyMouseInput: " + name);
        EXPECT_EQ(f[2 * key][48].substr(0, 34 + name.size()),
                  "[Status: DONE; LastKeyMouseInput: " + name);
    }
}

TEST(ColumnSort, CursorBackOnLineOneAndTheSortedColumnMarkedOnRowsLeft) {
    Fixture fx;
    make_sort_fixture(fx);
    const HeadlessResult r = fx.run(
        "wait 2\nmouse 1 1\nwait 0.1\ntap Down\ntap Down\ntap Down\ndump\ntap F2\nwait "
        "1\ndump\ndump colors\n"
        "tap Down\ndump colors\ntap F4\nwait 1\ntap Down\ntap Down\ndump colors\n");
    const std::vector<Frame> f = r.frames();
    ASSERT_EQ(f.size(), 5u);
    EXPECT_EQ(position_of(f[0][48]), "Offset: 022%; Line: 04]");
    // After the sort: line 1 under the cursor line on row 1.
    EXPECT_EQ(position_of(f[1][48]), "Offset: 006%; Line: 01]");
    // The row the cursor left shows columns 13-31 in colour 11; the cursor line no mark.
    auto cells = [](const std::string& row, int first, int last) {
        return row.substr(static_cast<size_t>(2 * (first - 1)),
                          static_cast<size_t>(2 * (last - first + 1)));
    };
    auto repeated = [](const std::string& cell, int times) {
        std::string s;
        for (int i = 0; i < times; ++i) s += cell;
        return s;
    };
    EXPECT_EQ(f[2][0], repeated("03", 320));
    EXPECT_EQ(cells(f[3][0], 1, 12), repeated("30", 12));
    EXPECT_EQ(cells(f[3][0], 13, 31), repeated("B0", 19));
    EXPECT_EQ(cells(f[3][0], 32, 320), repeated("30", 289));
    EXPECT_EQ(f[3][1], repeated("03", 320));
    // Sorted by name: columns 59 to the row's end on the two rows left.
    for (size_t row : {0u, 1u}) {
        EXPECT_EQ(cells(f[4][row], 1, 58), repeated("30", 58)) << row;
        EXPECT_EQ(cells(f[4][row], 59, 320), repeated("B0", 262)) << row;
    }
    EXPECT_EQ(f[4][2], repeated("03", 320));
}

TEST(ColumnSort, RefusedWithAnAltKeyHeld) {
    Fixture fx;
    make_sort_fixture(fx);
    const HeadlessResult r = fx.run(
        "wait 2\nmouse 1 1\nwait 0.1\ndump\ndown LAlt\ntap F2\nup LAlt\nwait 1\ndump\n"
        "down RAlt\ntap F4\nup RAlt\nwait 1\ndump\n");
    const std::vector<Frame> f = r.frames();
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[1], f[0]);
    EXPECT_EQ(f[2], f[0]);
    EXPECT_NE(f[0][48].find("LastKeyMouseInput: \"\";"), std::string::npos);
}

// The list window's rows without the status row.
Frame list_rows(const Frame& f) {
    return Frame(f.begin(), f.begin() + 48);
}

TEST(ColumnSort, RefusedInTheTreeViewAndTheHexView) {
    Fixture fx;
    make_sort_fixture(fx);
    const HeadlessResult first = fx.run("wait 2\nmouse 1 1\nwait 0.1\ndump\n");
    ASSERT_EQ(first.frames().size(), 1u);
    const Frame start = first.frames()[0];
    size_t file_row = 0;
    while (file_row < 48 && start[file_row].substr(0, 10) != " FILE.....") ++file_row;
    ASSERT_LT(file_row, 48u);
    std::string to_file;
    for (size_t i = 0; i < file_row; ++i) to_file += "tap Down\n";
    const std::string double_shift = "tap LShift\ntap LShift\nwait 1\n";
    const HeadlessResult r =
        fx.run("wait 2\nmouse 1 1\nwait 0.1\n" + double_shift + "dump\ntap F2\nwait 1\ndump\n" +
               double_shift + "dump\n" + to_file +
               "tap Enter\nwait 1\ndump\ntap F4\nwait 1\ndump\n"
               "tap Backspace\nwait 1\ndump\ntap F2\nwait 1\ndump\n");
    const std::vector<Frame> f = r.frames();
    ASSERT_EQ(f.size(), 7u);
    // The file tree: F2 changes nothing, and the directory list is as it was when it returns.
    EXPECT_NE(list_rows(f[0]), list_rows(start));
    EXPECT_EQ(f[1], f[0]);
    EXPECT_EQ(list_rows(f[2]), list_rows(start));
    // The hex view: F4 changes nothing; back in the directory list nothing was sorted.
    EXPECT_NE(list_rows(f[3]), list_rows(start));
    EXPECT_EQ(f[4], f[3]);
    EXPECT_EQ(list_rows(f[5]), list_rows(start));
    // The keys work again in the directory list, and their order differs from the start's.
    EXPECT_NE(list_rows(f[6]), list_rows(start));
    EXPECT_NE(f[6][48].find("F2 released"), std::string::npos);
}

// After a sort every name is whole again: a directory whose name ends in blanks, has control
// bytes or bytes above 127, or is 255 bytes long can still be entered, and such a file opened.
TEST(ColumnSort, SortedNamesCanStillBeEnteredAndOpened) {
    const std::string names[] = {"sp  ",
                                 "\x01"
                                 "c\x7f\xC3\xA9\xFF",
                                 kLong};
    for (const std::string& name : names) {
        Fixture fx;
        fx.config("\n320\n48\n");
        fx.file(name + "/inside.txt", 1);
        fx.file(name.substr(0, 200) + ".f ", 64);
        fx.file("zz", 1);
        std::string script = "wait 2\nmouse 1 1\nwait 0.1\ntap F4\nwait 1\ndump\n";
        const HeadlessResult sorted = fx.run(script);
        ASSERT_EQ(sorted.frames().size(), 1u);
        const std::vector<std::string> shown_names = names_of(sorted.frames()[0]);
        const auto row = [&](const std::string& n) {
            return std::find(shown_names.begin(), shown_names.end(), shown(trimmed(n))) -
                   shown_names.begin();
        };
        const auto dir_row = row(name), file_row = row(name.substr(0, 200) + ".f ");
        ASSERT_LT(dir_row, static_cast<long>(shown_names.size())) << name;
        ASSERT_LT(file_row, static_cast<long>(shown_names.size())) << name;
        auto downs = [](long n) {
            std::string out;
            for (long i = 0; i < n; ++i) out += "tap Down\n";
            return out;
        };
        const HeadlessResult entered =
            fx.run(script + downs(dir_row) + "tap Enter\nwait 1\ndump\n");
        ASSERT_EQ(entered.frames().size(), 2u);
        const Frame inside = entered.frames()[1];
        EXPECT_EQ(names_of(inside).size(), 3u) << name;  // ".", ".." and inside.txt
        const std::string path_line = "Path:        " + shown(shown_path(fx.start()) + name + "/");
        EXPECT_NE(std::find_if(inside.begin(), inside.end(),
                               [&](const std::string& r) { return trimmed(r) == path_line; }),
                  inside.end())
            << name;
        const HeadlessResult opened =
            fx.run(script + downs(file_row) + "tap Enter\nwait 1\ntitle\n");
        EXPECT_NE(opened.out.find("; File: " + name.substr(0, 200) + ".f ; 'Backspace'"),
                  std::string::npos)
            << name;
    }
}

// After a sort the lines end in the name's filling blanks, and the filter sees them; with a
// filter applied the keys do not sort.
TEST(ColumnSort, TheFilterSeesTheFillingBlanksAndAFilteredListIsNotSorted) {
    Fixture fx;
    fx.config("\n186\n48\n");
    fx.file("a.txt", 1);
    fx.file("b.txt", 2);
    fx.file("c.dat", 3);
    const HeadlessResult r = fx.run("wait 2\nmouse 1 1\nwait 0.1\n" + filter("*.TXT") + "dump\n" +
                                    filter("") + "tap F4\nwait 1\n" + filter("*.TXT") + "dump\n" +
                                    filter("*.TXT *") + "dump\ntap F2\nwait 1\ndump\n");
    const std::vector<Frame> f = r.frames();
    ASSERT_EQ(f.size(), 4u);
    // Before the sort the lines end with the name.
    EXPECT_EQ(names_of(f[0]).size(), 2u);
    // After it they end in blanks: "*.TXT" finds nothing, "*.TXT *" both.
    EXPECT_EQ(trimmed(f[1][0]), " Empty List");
    EXPECT_EQ(names_of(f[2]), (std::vector<std::string>{"a.txt", "b.txt"}));
    // F2 with the filter applied: nothing changes.
    EXPECT_EQ(f[3], f[2]);
    EXPECT_EQ(f[3][48].find("F2 released"), std::string::npos);
}

TEST(ColumnSort, TwoEntryDirectory) {
    Fixture fx;
    fx.config("\n186\n48\n");
    const HeadlessResult r =
        fx.run("wait 2\nmouse 1 1\nwait 0.1\ntap F4\nwait 1\ndump\ntap F2\nwait 1\ndump\n");
    const std::vector<Frame> f = r.frames();
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(names_of(f[0]), (std::vector<std::string>{".", ".."}));
    EXPECT_EQ(names_of(f[1]).size(), 2u);
    EXPECT_EQ(trimmed(f[0][3]), "Path:        " + shown_path(fx.start()));
    EXPECT_EQ(f[1][48].substr(0, 46), "[Status: DONE; LastKeyMouseInput: F2 released;");
}

}  // namespace
}  // namespace brimlow::testing
