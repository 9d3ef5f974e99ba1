// The directory list and the tree list built from what the scans leave in their blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "list/build.h"
#include "list/line_layout.h"
#include "scan/reference.h"
#include "scan/scan.h"
#include "state/state.h"
#include "tests/grouped.h"
#include "tests/unit/scan/stop_at.h"
#include "tests/unit/scan/temp_tree.h"

namespace brimlow {
namespace {

using scan_test::local_time;
using scan_test::Pool;
using scan_test::StopAt;
using scan_test::TempTree;
using scan_test::Zone;

// A fresh state whose two blocks are plain memory of the given capacities.
struct Fixture {
    // The default of 1 << 20 bytes leaves ample room, so a test passes a smaller capacity only
    // when it wants a scan to overflow.
    explicit Fixture(int64_t listing_capacity = 1 << 20, int64_t tree_capacity = 1 << 20)
        : records(listing_capacity), lines(tree_capacity) {
        // Both blocks are bare pointers into the pools, so the pools must outlive the use of s and
        // must not be moved or resized.
        s.MHANDLEXMM = Block{records.data(), records.capacity()};
        s.TREEBLOCK = Block{lines.data(), lines.capacity()};
        s.POOLTOHOUSEPATHS_MAXSIZE = listing_capacity;
    }
    // The directory as the program reads it: listed into its block, then both halves built.
    void list(const std::string& directory) {
        s.PATHTOENGAGE = directory + "/";
        // The scan takes both counters as arguments, so they are reset here and a second call on
        // one fixture does not start from the values of the first.
        s.ENTRIES = 0;
        s.POOLTOHOUSEPATHS_REALSIZE = 0;
        MINGW_OpenReadCloseDIR(directory.c_str(), s.ENTRIES, s.MHANDLEXMM.data,
                               s.MHANDLEXMM.capacity, s.POOLTOHOUSEPATHS_REALSIZE);
        build_directory_columns(s);
        build_directory_lines(s);
    }
    // Uses TREEBLOCK and its own used count, never the listing's block, which lets one fixture
    // hold a directory list and a tree list together.
    void walk_files(const std::string& root) {
        s.ENTRIES = 0;
        s.TREEBLOCK_USED = 0;
        treedumpPOOL(root.c_str(), 0, 0, s.ENTRIES, s.TREEBLOCK.data, s.TREEBLOCK.capacity,
                     s.TREEBLOCK_USED);
        build_tree_list(s);
    }
    // tree_line counts from 1, unlike the 0-based FILEARRAY. The lines are copied out as strings,
    // so a later build cannot change a result a test has kept.
    std::vector<std::string> tree_lines() const {
        std::vector<std::string> out;
        for (int64_t k = 1; k <= s.FILECOUNT_TREE; ++k) out.emplace_back(tree_line(s, k));
        return out;
    }
    // The index (0-based) of the entry line that ends with "  " + name.
    int64_t line_of(const std::string& name) const {
        for (int64_t i = 0; i < s.POSIX_FILEDIRCOUNT; ++i)
            if (s.FILENA[static_cast<size_t>(i)] == name) return i;
        // No entry has the name. The value must be ruled out before it is used as an index.
        return -1;
    }
    // Declared ahead of s, so the memory its blocks point to is built first and destroyed last.
    Pool records, lines;
    State s;
};

TEST(DirectoryList, EmptyDirectory) {
    TempTree tree;
    tree.dir("empty");
    Fixture f;
    f.list(tree.path("empty"));
    const State& s = f.s;
    // The entries "." and ".." give two lines and the trailer five: a blank, the path, two counts
    // and the total size.
    ASSERT_EQ(s.FILECOUNT, 7);
    EXPECT_EQ(s.FILECOUNT_DIR, 7);
    EXPECT_EQ(s.FIELDLINENUM, 1);
    EXPECT_EQ(s.FIELDLINENUM_DIR, 1);
    EXPECT_EQ(s.FILEARRAY.size(), 7u);
    EXPECT_EQ(s.FILETY.size(), 3u);  // ENTRIES + 1
    for (int i = 0; i < 2; ++i) EXPECT_EQ(s.FILEARRAY[i].substr(0, 12), " DIRECTORY  ");
    // The directory's own size stands for "." and the size of the tree's root, its parent, for
    // "..".
    const int64_t total = tree.status("empty").st_size + tree.status("").st_size;
    EXPECT_EQ(s.TOTALSIZE, total);
    const std::string total_text = testing::grouped(total);
    EXPECT_EQ(s.FILEARRAY[2], "");
    EXPECT_EQ(s.FILEARRAY[3], "Path:        " + tree.path("empty") + "/");
    EXPECT_EQ(s.FILEARRAY[4], "Directories: ..................2");
    EXPECT_EQ(s.FILEARRAY[5], "Files:       ..................0");
    // Trailer numbers fill 19 characters, dots first and commas counted: a total of 4,096 takes 5
    // characters after 14 dots.
    EXPECT_EQ(s.FILEARRAY[6],
              "TotalSize:   " + std::string(19 - total_text.size(), '.') + total_text);
}

TEST(DirectoryList, EntryLinesAndColumns) {
    // Set before the files are made, because the times written to disk and the times shown in the
    // lines must be read in the same zone.
    Zone zone("Europe/Berlin");
    TempTree tree;
    tree.file("a.txt", 1234, local_time(1993, 6, 3, 21, 49, 8));
    tree.dir("sub");
    // A newline, a tab, an escape, a byte above 127 and trailing blanks: the name must reach the
    // line unchanged, neither escaped nor trimmed.
    const std::string odd = "odd\nname\t\x1b\xff  ";
    tree.file(odd, 1000000, local_time(2024, 12, 30, 1, 2, 3));
    Fixture f;
    f.list(tree.root());
    const State& s = f.s;
    // The three entries made here plus "." and "..", which also count as directories.
    ASSERT_EQ(s.POSIX_FILEDIRCOUNT, 5);
    EXPECT_EQ(s.POSIX_DIRCOUNT, 3);
    EXPECT_EQ(s.POSIX_FILECOUNT, 2);

    const int64_t a = f.line_of("a.txt");
    ASSERT_GE(a, 0);
    EXPECT_EQ(s.FILEARRAY[a], " FILE.....  ..............1,234  1993_06/Jun-03_21:49:08  a.txt");
    EXPECT_EQ(s.FILESIRAW[a], "1234");
    const int64_t o = f.line_of(odd);
    ASSERT_GE(o, 0);
    EXPECT_EQ(s.FILEARRAY[o], " FILE.....  ..........1,000,000  2024_12/Dec-30_01:02:03  " + odd);
    const int64_t d = f.line_of("sub");
    EXPECT_EQ(s.FILETY[d], " DIRECTORY");

    // Lines follow the listing's records, and every line is its columns joined.
    const std::vector<std::string> order = tree.stream_order("");
    for (size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(s.FILENA[k], order[k]);
        EXPECT_EQ(s.FILEARRAY[k],
                  s.FILETY[k] + "  " + s.FILESI[k] + "  " + s.FILETM[k] + "  " + s.FILENA[k]);
    }
    // The spans of the line's layout, which the drawing marks and the sort reads, pick each
    // column out of a line whose name ends at the screen's last column.
    for (size_t k = 0; k < 5; ++k) {
        const std::string& line = s.FILEARRAY[k];
        auto column = [&](int64_t n) {
            // Spans count columns from 1, hence the - 1 below. The name begins at column 59, after
            // 10 + 2 + 19 + 2 + 23 + 2 = 58 characters, so the 63 characters of the "a.txt" line
            // leave it a width of 5.
            const ColumnSpan span = column_span(n, static_cast<int64_t>(line.size()));
            return line.substr(static_cast<size_t>(span.start - 1),
                               static_cast<size_t>(span.width));
        };
        EXPECT_EQ(column(1), s.FILETY[k]);
        EXPECT_EQ(column(2), s.FILESI[k]);
        EXPECT_EQ(column(3), s.FILETM[k]);
        EXPECT_EQ(column(4), s.FILENA[k]);
    }
    // A directory adds only its own st_size, not the size of what it contains.
    EXPECT_EQ(s.TOTALSIZE, 1234 + 1000000 + tree.status("sub").st_size + tree.status("").st_size +
                               tree.status("..").st_size);
}

TEST(DirectoryList, CountWidthAndTotalOfALargeDirectory) {
    TempTree tree;
    int64_t sizes = 0;
    // 993 files are the fewest that bring the list to 1,000 lines (995 entries and 5 trailer
    // lines), where the line number first needs a comma.
    for (int i = 0; i < 993; ++i) {  // with "." and "..", 995 entries
        tree.file(std::to_string(i) + ".f", i * 1000);
        sizes += i * 1000;
    }
    Fixture f;
    f.list(tree.root());
    const State& s = f.s;
    EXPECT_EQ(s.FILECOUNT, 1000);
    EXPECT_EQ(s.FIELDLINENUM, 5);  // "1,000"
    // Entries end at index 994, then come the blank at 995, the path at 996, the directories at
    // 997 and the files at 998.
    EXPECT_EQ(s.FILEARRAY[998], "Files:       ................993");
    EXPECT_EQ(s.TOTALSIZE, sizes + tree.status("").st_size + tree.status("..").st_size);
}

TEST(DirectoryList, NothingListedGivesTheTrailerAlone) {
    TempTree tree;
    Fixture f;
    // The path was never created, so the scan finds no entries, yet the trailer is still built and
    // names the path asked for.
    f.list(tree.path("missing"));
    const State& s = f.s;
    EXPECT_EQ(s.FILECOUNT, 5);
    EXPECT_EQ(s.FIELDLINENUM, 1);
    EXPECT_EQ(s.POSIX_FILEDIRCOUNT, 0);
    EXPECT_EQ(s.TOTALSIZE, 0);
    EXPECT_EQ(
        s.FILEARRAY,
        (std::vector<std::string>{
            "", "Path:        " + tree.path("missing") + "/", "Directories: ..................0",
            "Files:       ..................0", "TotalSize:   ..................0"}));
}

TEST(DirectoryList, OverflowShowsTheRecordsWrittenBeforeIt) {
    TempTree tree;
    tree.file("one", 5);
    // The directory has three entries, so the last does not fit. Which two do depends on the order
    // the file system returns them, so only counts are checked.
    Fixture f(289 * 3);  // room for two records
    f.list(tree.root());
    // The used size is zero after an overflow though two records stand in the block, so the number
    // of lines cannot be worked out from it.
    EXPECT_EQ(f.s.POOLTOHOUSEPATHS_REALSIZE, 0);
    EXPECT_EQ(f.s.POSIX_FILEDIRCOUNT, 2);
    EXPECT_EQ(f.s.FILECOUNT, 7);
}

TEST(TreeList, LinesKeepTheirNul) {
    TempTree tree;
    tree.file("a", 1);
    tree.dir("s");
    tree.file("s/b", 2);
    tree.file("s/c", 3);
    Fixture f;
    f.walk_files(tree.root());
    EXPECT_EQ(f.s.FILECOUNT_TREE, 3);
    EXPECT_EQ(f.s.FIELDLINENUM_TREE, 1);
    int64_t bytes = 0;
    for (const std::string& line : f.tree_lines()) {
        // Size, unit, time and their separators take 51 bytes ahead of the path.
        ASSERT_GT(line.size(), 51u);
        EXPECT_EQ(line.back(), '\0');
        // The first NUL is also the last byte, so no line runs on into the next.
        EXPECT_EQ(line.find('\0'), line.size() - 1);
        bytes += static_cast<int64_t>(line.size());
    }
    // The lengths add up to the used bytes, so the cut neither drops a byte nor counts one twice.
    EXPECT_EQ(bytes, f.s.TREEBLOCK_USED);
    // Numbers just outside 1 to FILECOUNT_TREE give an empty line.
    EXPECT_EQ(tree_line(f.s, 0), "");
    EXPECT_EQ(tree_line(f.s, 4), "");
}

TEST(TreeList, NoLineGivesEmptyList) {
    TempTree tree;
    tree.file("a", 1);
    struct Case {
        const char* what;
        int64_t capacity;
        std::string root;
    };
    // The first root does not exist. In the second case 40 bytes cannot hold even one line.
    const Case cases[] = {{"empty tree", 1 << 16, tree.path("nothing")},
                          {"overflow", 40, tree.root()}};
    for (const Case& c : cases) {
        Fixture f(1 << 16, c.capacity);
        f.walk_files(c.root);
        EXPECT_EQ(f.s.TREEBLOCK_USED, 0) << c.what;
        // A list without files still has one line, and that text carries no NUL, unlike a line cut
        // from the block.
        EXPECT_EQ(f.s.FILECOUNT_TREE, 1) << c.what;
        EXPECT_EQ(f.s.FIELDLINENUM_TREE, 1) << c.what;
        EXPECT_EQ(f.tree_lines(), std::vector<std::string>{" Empty List"}) << c.what;
    }
}

TEST(TreeList, BytesAfterTheLastNulMakeNoLine) {
    Fixture f;
    // The length is given because a plain literal would end at its first NUL: 4 + 4 + 3 = 11
    // bytes, the last three unterminated.
    const std::string block("one\0two\0thr", 11);
    std::copy(block.begin(), block.end(), f.s.TREEBLOCK.data);
    f.s.TREEBLOCK_USED = 11;
    build_tree_list(f.s);
    EXPECT_EQ(f.tree_lines(),
              (std::vector<std::string>{std::string("one\0", 4), std::string("two\0", 4)}));
}

TEST(TreeList, ListingADirectoryLeavesTheTreeListAlone) {
    TempTree tree;
    tree.dir("x");
    for (int i = 0; i < 50; ++i) tree.file("x/f" + std::to_string(i), i);
    Fixture f;
    f.walk_files(tree.root());
    const std::vector<std::string> before = f.tree_lines();
    ASSERT_EQ(before.size(), 50u);
    f.list(tree.path("x"));  // as entering a directory does
    // The 50 files plus "." and "..".
    EXPECT_EQ(f.s.POSIX_FILEDIRCOUNT, 52);
    EXPECT_EQ(f.tree_lines(), before);
}

// Cut apart line by line, stopped at a line: the lines before it and that line, as the whole
// cut gives them; at the last line, all of them.
TEST(TreeList, CutLinesStoppedAtALineKeepTheFirstLines) {
    std::string block;
    // Each line ends in its own NUL, so a complete cut gives exactly 100 lines.
    for (int i = 0; i < 100; ++i) block += "line " + std::to_string(i) + '\0';
    std::vector<char> storage(block.begin(), block.end());
    // Points into storage, which must not change size while the block is in use.
    const Block b{storage.data(), static_cast<int64_t>(storage.size())};
    std::vector<LineRef> whole;
    ASSERT_TRUE(cut_tree_lines(b, b.capacity, 0, whole, scan::unwatched()));
    ASSERT_EQ(whole.size(), 100u);
    // The first line, one in the middle and the last.
    for (int64_t at : {1, 37, 100}) {
        std::vector<LineRef> part;
        StopAt stop(at);
        // False means the cut was stopped, not that lines are absent: at 100 every line has been
        // cut and the result is still false.
        EXPECT_FALSE(cut_tree_lines(b, b.capacity, 100, part, stop)) << at;
        ASSERT_EQ(part.size(), static_cast<size_t>(at));
        for (size_t k = 0; k < part.size(); ++k) {
            // Offsets are compared as well as lengths, so a partial cut must refer to the same
            // bytes of the block.
            EXPECT_EQ(part[k].offset, whole[k].offset);
            EXPECT_EQ(part[k].length, whole[k].length);
        }
    }
}

}  // namespace
}  // namespace brimlow
