// The popular file types count over tree lists made by the real walks on trees made on disk.
#include "list/stats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "list/build.h"
#include "scan/reference.h"
#include "scan/scan.h"
#include "scan/workers.h"
#include "state/state.h"
#include "tests/joined.h"
#include "tests/unit/scan/stop_at.h"
#include "tests/unit/scan/temp_tree.h"

namespace brimlow {
namespace {

using scan_test::StopAt;
using scan_test::TempTree;

constexpr const char* kPatterns[40] = {
    "*.MOBI", "*.EPUB", "*.PDF", "*.DOC", "*.DJVU", "*.RTF", "*.PS",  "*.HTM", "*.HTML", "*.TXT",
    "*.JSON", "*.XML",  "*.CHM", "*.PNG", "*.JPG",  "*.GIF", "*.TAR", "*.ZIP", "*.RAR",  "*.7Z",
    "*.BZ2",  "*.GZ",   "*.XZ",  "*.ASM", "*.H",    "*.C",   "*.CPP", "*.DLL", "*.OBJ",  "*.LIB",
    "*.EXE",  "*.BAT",  "*.SH",  "*.MP3", "*.MP4",  "*.MKV", "*.AVI", "*.WAV", "*.FLAC", "*.ISO"};

size_t index_of(const std::string& pattern) {
    for (size_t k = 0; k < 40; ++k)
        if (pattern == kPatterns[k]) return k;
    ADD_FAILURE() << pattern;
    return 0;
}

struct Fixture {
    Fixture() : lines(1 << 20) {
        s.TREEBLOCK = Block{lines.data(), static_cast<int64_t>(lines.size())};
        for (size_t k = 0; k < 40; ++k) s.POPULARFORMATS[k] = kPatterns[k];
    }
    // The tree list as the program's TreeFILE toggle leaves it.
    void walk_files(const std::string& root) {
        s.ENTRIES = s.TREEBLOCK_USED = 0;
        treedumpPOOL(root.c_str(), 0, 0, s.ENTRIES, s.TREEBLOCK.data, s.TREEBLOCK.capacity,
                     s.TREEBLOCK_USED);
        build_tree_list(s);
        s.mode = ViewMode(Mode::TreeFile);
    }
    PopularFormatCount count(const std::string& pattern) {
        return count_popular_formats(s)[index_of(pattern)];
    }
    std::vector<char> lines;
    State s;
};

TEST(PopularFormats, PathOnlyFromLinesInTheAllFilesLayout) {
    const std::string line = "000,000,000,004,096 [KB]  2024_03/Mar-05_07:08:09  /a/b c.txt";
    struct Case {
        std::string text;
        std::string path;
    };
    for (const Case& c : std::vector<Case>{
             {line + '\0', "/a/b c.txt"},
             {"000,000,000,000,001  [B]  1999_12/Dec-31_23:59:59  x:y" + std::string(1, '\0'),
              "x:y"},
             {line, ""},                            // no NUL
             {"/a/b/" + std::string(1, '\0'), ""},  // a directories-only line
             {" Empty List", ""},
             {line.substr(0, 51) + '\0', ""},                       // no path
             {"000,000,000,0:4,096" + line.substr(19) + '\0', ""},  // a ':' before the hour's
             {"000.000,000,004,096" + line.substr(19) + '\0', ""},
             {line.substr(0, 43) + "." + line.substr(44) + '\0', ""}}) {
        EXPECT_EQ(all_files_path(c.text), c.path) << c.text;
    }
}

TEST(PopularFormats, CountsAndLengthsPerPatternCaseIgnored) {
    TempTree t;
    t.dir("src");
    t.dir("src/deep");
    t.file("src/a.h", 5);
    t.file("src/deep/B.H", 7);
    t.file("src/page.html", 100);
    t.file("src/deep/page.HTM", 30);
    t.file("notes.TXT", 11);
    t.file("src/notes.txt", 22);
    t.file("archive.tar.gz", 1000);
    t.file("h", 9);                   // no extension
    t.file("x.hh", 9);                // ".H" only at the very end
    t.link("link.txt", "notes.TXT");  // followed, as the walk follows it
    Fixture fx;
    fx.walk_files(t.root());
    ASSERT_EQ(fx.s.FILECOUNT_TREE, 10);

    struct Expect {
        const char* pattern;
        int64_t files, bytes;
    };
    const PopularFormatCounts counts = count_popular_formats(fx.s);
    for (const Expect& e : {Expect{"*.H", 2, 12}, Expect{"*.HTML", 1, 100}, Expect{"*.HTM", 1, 30},
                            Expect{"*.TXT", 3, 44}, Expect{"*.GZ", 1, 1000}, Expect{"*.TAR", 0, 0},
                            Expect{"*.C", 0, 0}, Expect{"*.ISO", 0, 0}}) {
        EXPECT_EQ(counts[index_of(e.pattern)].files, e.files) << e.pattern;
        EXPECT_EQ(counts[index_of(e.pattern)].bytes, e.bytes) << e.pattern;
    }
    int64_t total = 0;
    for (const PopularFormatCount& c : counts) total += c.files;
    EXPECT_EQ(total, 8);
}

TEST(PopularFormats, SpecialFilesAndVanishedFilesCountWithLengthZero) {
    TempTree t;
    t.dir("d");
    t.fifo("d/pipe.mp3");
    t.socket("d/sock.mp3");
    const bool device = t.device("d/null.mp3");
    t.link("d/dev.mp3", "/dev/null");
    t.file("d/gone.mp3", 500);
    t.file("d/kept.mp3", 40);
    t.dir("d/dir.mp3");                 // entered: a directory gets no line
    t.link("d/loop.mp3", t.path("d"));  // an ancestor: a line, but no file
    Fixture fx;
    fx.walk_files(t.root());
    ASSERT_EQ(unlink(t.path("d/gone.mp3").c_str()), 0);  // vanishes after the walk

    const PopularFormatCount mp3 = fx.count("*.MP3");
    EXPECT_EQ(mp3.files, device ? 7 : 6);
    EXPECT_EQ(mp3.bytes, 40);
}

TEST(PopularFormats, NothingCountedOutsideTheAllFilesList) {
    TempTree t;
    t.dir("a.txt");
    t.file("a.txt/b.txt", 3);
    Fixture fx;
    fx.walk_files(t.root());
    EXPECT_EQ(fx.count("*.TXT").files, 1);

    // The hex view: its lines are the file's, whatever the tree list still holds.
    fx.s.mode = ViewMode(Mode::Hex);
    EXPECT_EQ(fx.count("*.TXT").files, 0);

    // A line count larger than the list: only the list's lines count.
    fx.s.mode = ViewMode(Mode::TreeFile);
    fx.s.FILECOUNT_TREE = 1000;
    EXPECT_EQ(fx.count("*.TXT").files, 1);

    // The directories-only walk: "/path/a.txt/" lines have no such layout.
    fx.s.ENTRIES = fx.s.TREEBLOCK_USED = 0;
    treedumpPOOL_DIRonly(t.root().c_str(), 0, 0, fx.s.ENTRIES, fx.s.TREEBLOCK.data,
                         fx.s.TREEBLOCK.capacity, fx.s.TREEBLOCK_USED);
    build_tree_list(fx.s);
    fx.s.mode = ViewMode(Mode::TreeDirectory);
    ASSERT_EQ(fx.s.FILECOUNT_TREE, 2);
    fx.s.POPULARFORMATS[0] = "*";
    EXPECT_EQ(count_popular_formats(fx.s)[0].files, 0);

    // An empty tree: the one line " Empty List".
    TempTree empty;
    fx.walk_files(empty.root());
    EXPECT_EQ(count_popular_formats(fx.s)[0].files, 0);
}

TEST(PopularFormats, PatternsEndingInAWildcardSeeEveryPath) {
    TempTree t;
    t.file("one.txt", 1);
    t.file("two.c", 2);
    t.file("three", 4);
    Fixture fx;
    fx.walk_files(t.root());
    fx.s.POPULARFORMATS[0] = "*";
    fx.s.POPULARFORMATS[1] = "*x#";
    fx.s.POPULARFORMATS[2] = "*/TH*";
    fx.s.POPULARFORMATS[3] = "";
    const PopularFormatCounts counts = count_popular_formats(fx.s);
    EXPECT_EQ(counts[0].files, 3);
    EXPECT_EQ(counts[0].bytes, 7);
    EXPECT_EQ(counts[1].files, 1);  // "one.txt": an x, then one byte
    EXPECT_EQ(counts[2].files, 1);  // "three"
    EXPECT_EQ(counts[2].bytes, 4);
    EXPECT_EQ(counts[3].files, 0);
}

}  // namespace
}  // namespace brimlow

namespace brimlow {
namespace {

// Blocks of lines counted on several threads at once add up to what one thread counts, line
// by line (the same patterns, files and lengths: 9,000 lines, so every thread takes blocks).
TEST(PopularFormats, CountedOnHelpersAsOnOneThread) {
    TempTree t;
    const char* extensions[] = {".txt", ".JPG", ".c", ".tar.gz", ".none", ".Mp3"};
    for (int d = 0; d < 30; ++d) {
        t.dir("d" + std::to_string(d));
        for (int i = 0; i < 300; ++i)
            t.file(testing::joined("d", std::to_string(d), "/f", std::to_string(i),
                                   extensions[(d + i) % 6]),
                   d * 1000 + i);
    }
    Fixture fx;
    fx.walk_files(t.root());
    ASSERT_EQ(fx.s.FILECOUNT_TREE, 9000);
    // One thread's count: the lines in turn, each matching file's length once per pattern.
    PopularFormatCounts expected{};
    for (int d = 0; d < 30; ++d)
        for (int i = 0; i < 300; ++i) {
            const std::string ext = extensions[(d + i) % 6];
            const char* pattern = ext == ".txt"      ? "*.TXT"
                                  : ext == ".JPG"    ? "*.JPG"
                                  : ext == ".c"      ? "*.C"
                                  : ext == ".tar.gz" ? "*.GZ"
                                  : ext == ".Mp3"    ? "*.MP3"
                                                     : nullptr;
            if (pattern == nullptr) continue;
            ++expected[index_of(pattern)].files;
            expected[index_of(pattern)].bytes += d * 1000 + i;
        }
    for (int helpers : {1, 2, 5}) {
        scan::Workers workers(helpers);
        const PopularFormatCounts got = count_popular_formats(fx.s, workers);
        for (size_t k = 0; k < 40; ++k) {
            EXPECT_EQ(got[k].files, expected[k].files) << kPatterns[k] << ", " << helpers;
            EXPECT_EQ(got[k].bytes, expected[k].bytes) << kPatterns[k] << ", " << helpers;
        }
    }
}

// The count tells its progress the lines block after block in the list's order, whatever the
// helpers do; stopped, it returns at once, its helpers idle, and a count after it is whole.
TEST(PopularFormats, ProgressInTheListsOrderAndAStopThatLeavesNoHelperBusy) {
    TempTree t;
    for (int i = 0; i < 10000; ++i)
        t.file(testing::joined("f", std::to_string(i), i % 3 ? ".txt" : ".c"), i);
    Fixture fx;
    fx.walk_files(t.root());
    ASSERT_EQ(fx.s.FILECOUNT_TREE, 10000);
    const std::vector<int64_t> blocks = {4096, 8192, 10000};
    scan::Workers one(1);
    const PopularFormatCounts whole = count_popular_formats(fx.s, one);
    for (int helpers : {1, 3}) {
        scan::Workers workers(helpers);
        StopAt watch;
        count_popular_formats(fx.s, workers, watch);
        // Waits may look at the count in hand again, never at another.
        std::vector<int64_t> at_blocks;
        for (int64_t n : watch.looks)
            if (n != 0) at_blocks.push_back(n);
        EXPECT_EQ(at_blocks, blocks) << helpers << " helpers";
        // Stopped after the first block: no look past it, and the helpers are idle after.
        StopAt stop(4096);
        count_popular_formats(fx.s, workers, stop);
        EXPECT_EQ(stop.looks.back(), 4096);
        const PopularFormatCounts again = count_popular_formats(fx.s, workers);
        for (size_t k = 0; k < 40; ++k) EXPECT_EQ(again[k].files, whole[k].files) << kPatterns[k];
    }
}

}  // namespace
}  // namespace brimlow
