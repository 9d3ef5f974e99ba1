// The three tree walks on ordinary trees: lines, order, counters, overflow, standard output.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scan/reference.h"
#include "scan/scan.h"
#include "tests/unit/scan/temp_tree.h"

namespace {

using scan_test::count_walk;
using scan_test::local_time;
using scan_test::store_walk;
using scan_test::sorted;
using scan_test::TempTree;
using scan_test::Zone;


// The example tree: a (1234 bytes), e (empty directory), s/c (5 bytes).
class ExampleTree : public ::testing::Test {
  protected:
    // Fixture members are built before SetUp runs, so the zone object already exists when
    // local_time computes these two timestamps.
    void SetUp() override {
        tree.file("a", 1234, local_time(1993, 6, 3, 21, 49, 8));
        tree.dir("e");
        tree.dir("s");
        tree.file("s/c", 5, local_time(2020, 1, 2, 3, 4, 5));
    }
    Zone zone{"Europe/Berlin"};
    TempTree tree;
    // Bound to the tree's own string, so this member has to stay declared below tree: members are
    // initialised in declaration order.
    const std::string& root = tree.root();
};

TEST_F(ExampleTree, FileWalkStoresFilesInStreamOrder) {
    const auto s = store_walk(treedumpPOOL, root);
    std::vector<std::string> expected;
    // The order of a directory's entries is up to the file system, so the expected lines follow
    // the order the tree reports instead of a fixed one.
    for (const std::string& name : tree.stream_order("")) {
        if (name == "a")
            expected.push_back("000,000,000,001,234 [KB]  1993_06/Jun-03_21:49:08  " + root + "/a");
        // The walk goes down into s as soon as it meets it, so the line for s/c takes the place of
        // s itself. The empty directory e adds no line.
        if (name == "s")
            expected.push_back("000,000,000,000,005  [B]  2020_01/Jan-02_03:04:05  " + root +
                               "/s/c");
    }
    EXPECT_EQ(s.lines, expected);
    // Only files count here: a and s/c, not the directories e and s.
    EXPECT_EQ(s.entries, 2);
    // Each stored line takes its length plus one byte for its NUL, hence the 2. With a root of 10
    // characters the lines have 63 and 65 bytes, so 130 are used.
    EXPECT_EQ(s.used, static_cast<int64_t>(expected[0].size() + expected[1].size() + 2));
    EXPECT_EQ(s.result, 0);
    EXPECT_TRUE(s.guard_intact);
}

TEST_F(ExampleTree, DirectoryWalkStoresEachDirectoryBeforeItsChildren) {
    const auto s = store_walk(treedumpPOOL_DIRonly, root);
    // The start directory comes first whatever the stream order. Directory lines end in a slash.
    std::vector<std::string> expected = {root + "/"};
    for (const std::string& name : tree.stream_order(""))
        if (name == "e" || name == "s") expected.push_back(root + "/" + name + "/");
    EXPECT_EQ(s.lines, expected);
    // Here the start directory counts as an entry too: root, e and s.
    EXPECT_EQ(s.entries, 3);
    EXPECT_EQ(s.result, 0);
}

TEST_F(ExampleTree, CountingWalkCountsAndEchoes) {
    const auto c = count_walk(root);
    // The folder counter includes the start directory (root, e, s), while entries leaves it out:
    // a, e, s and s/c make 4.
    EXPECT_EQ(c.fld, 3);
    EXPECT_EQ(c.fls, 2);
    EXPECT_EQ(c.entries, 4);
    EXPECT_EQ(c.result, 0);
    std::vector<std::string> expected = {"FLDR:" + root + "/"};
    for (const std::string& name : tree.stream_order("")) {
        if (name == "a") expected.push_back("FILE:" + root + "/a");
        if (name == "e") expected.push_back("FLDR:" + root + "/e/");
        if (name == "s") {
            expected.push_back("FLDR:" + root + "/s/");
            expected.push_back("FILE:" + root + "/s/c");
        }
    }
    EXPECT_EQ(c.lines(), expected);
}

TEST_F(ExampleTree, OverflowEndsTheWalkWithNothingInUse) {
    tree.file("e/b", 7);  // a third file, so that "ends the walk" shows in the count
    struct Case {
        int64_t capacity;
        int64_t entries;
        int64_t used;
        int32_t result;
    };
    // The capacities are read against the lines in the order the walk makes them.
    const auto full = store_walk(treedumpPOOL, root);
    // Fatal on a mismatch, because the next lines index into the vector.
    ASSERT_EQ(full.lines.size(), 3u);
    const int64_t first = static_cast<int64_t>(full.lines[0].size());
    const int64_t second = static_cast<int64_t>(full.lines[1].size());
    const int64_t all = full.used;
    // A line is stored only if the bytes used, its length and its NUL stay below the capacity.
    // With lines of 60, 62 and 62 bytes, all is 187: capacity 61 refuses the first line, 62 takes
    // it, and only 188 holds all three. The line that doesn't fit is still counted in entries, but
    // used falls back to 0 even when earlier lines were stored.
    const Case cases[] = {
        {first + 1, 1, 0, 1},           // the first line would fill the pool exactly
        {first + 2, 2, 0, 1},           // first stored, the second does not fit
        {first + second + 2, 2, 0, 1},  // the second would fill the pool exactly
        {first + second + 3, 3, 0, 1},  // two stored, the third does not fit
        {all, 3, 0, 1},                 // the last one would fill the pool exactly
        {all + 1, 3, all, 0},           // everything, with one byte to spare
        {0, 1, 0, 1},
    };
    for (const Case& c : cases) {
        const auto s = store_walk(treedumpPOOL, root, c.capacity);
        EXPECT_EQ(s.entries, c.entries) << c.capacity;
        EXPECT_EQ(s.used, c.used) << c.capacity;
        EXPECT_EQ(s.result, c.result) << c.capacity;
        EXPECT_TRUE(s.guard_intact) << c.capacity;
    }
    // The directory walk under the same rule: "root/" (R bytes), then "root/e/" and
    // "root/s/" (R + 2 bytes each), each with its NUL.
    const int64_t R = static_cast<int64_t>(root.size()) + 1;
    // For R = 11 the lines take 12, 14 and 14 bytes, so the capacities are 12, 26, 40 and 41, and
    // the last case uses 3 * 11 + 7 = 40. Both subdirectory lines have the same length, so the
    // stream order doesn't matter. The file e/b adds nothing to this walk.
    const Case dir_cases[] = {
        {R + 1, 1, 0, 1},                  // "root/" would fill the pool exactly
        {R + 1 + R + 3, 2, 0, 1},          // the second line would
        {R + 1 + R + 3 + R + 3, 3, 0, 1},  // the third line would
        {R + 1 + R + 3 + R + 3 + 1, 3, 3 * R + 7, 0},
    };
    for (const Case& c : dir_cases) {
        const auto s = store_walk(treedumpPOOL_DIRonly, root, c.capacity);
        EXPECT_EQ(s.entries, c.entries) << c.capacity;
        EXPECT_EQ(s.used, c.used) << c.capacity;
        EXPECT_EQ(s.result, c.result) << c.capacity;
        EXPECT_TRUE(s.guard_intact) << c.capacity;
    }
}

TEST(TreeWalk, EmptyStartDirectory) {
    TempTree tree;
    const auto files = store_walk(treedumpPOOL, tree.root());
    EXPECT_TRUE(files.lines.empty());
    EXPECT_EQ(files.entries, 0);
    EXPECT_EQ(files.used, 0);
    const auto dirs = store_walk(treedumpPOOL_DIRonly, tree.root());
    // Unlike the file walk, the directory walk has a line even here, for the start directory
    // itself.
    EXPECT_EQ(dirs.lines, std::vector<std::string>{tree.root() + "/"});
    const auto c = count_walk(tree.root());
    EXPECT_EQ(c.out, "FLDR:" + tree.root() + "/\n");
    EXPECT_EQ(c.fld, 1);
    EXPECT_EQ(c.fls, 0);
    EXPECT_EQ(c.entries, 0);
}

TEST(TreeWalk, WalkPathThatIsNoDirectory) {
    Zone zone("UTC0");
    TempTree tree;
    // Three days after the epoch, which reads as January 4 in UTC.
    tree.file("plain", 4096, 86400 * 3);
    tree.fifo("pipe");
    struct Case {
        std::string path;
        bool has_status;
    };
    // (The empty walk path is the root directory's: its walks are tested in a changed root.)
    const Case cases[] = {{tree.path("missing"), false},
                          {tree.path("plain"), true},
                          {tree.path("pipe"), true}};
    for (const Case& k : cases) {
        const auto c = count_walk(k.path);
        // The counting walk echoes a path it can't open as a directory as a file, without a
        // trailing slash, even when nothing exists there. It counts in fls but not in entries, and
        // the result is -1.
        EXPECT_EQ(c.out, "FILE:" + k.path + "\n");
        EXPECT_EQ(c.fls, 1);
        EXPECT_EQ(c.fld, 0);
        EXPECT_EQ(c.entries, 0);
        EXPECT_EQ(c.result, -1);
        EXPECT_TRUE(store_walk(treedumpPOOL_DIRonly, k.path).lines.empty()) << k.path;
        const auto files = store_walk(treedumpPOOL, k.path);
        // The file walk needs the path's status for size and time, so the missing path gives no
        // line, while the plain file and the pipe give one each.
        EXPECT_EQ(files.lines.size(), k.has_status ? 1u : 0u) << k.path;
        EXPECT_EQ(files.entries, k.has_status ? 1 : 0) << k.path;
    }
    EXPECT_EQ(store_walk(treedumpPOOL, tree.path("plain")).lines,
              std::vector<std::string>{"000,000,000,004,096 [KB]  1970_01/Jan-04_00:00:00  " +
                                       tree.path("plain")});
}

TEST(TreeWalk, LinksToFilesAndDirectoriesAndDanglingLinks) {
    Zone zone("UTC0");
    TempTree tree;
    tree.dir("walk");
    tree.dir("elsewhere");
    // One million bytes shows as [MB] although it is less than 1024 * 1024: the unit follows the
    // groups of three decimal digits. The 999 bytes of target stay in [B].
    tree.file("elsewhere/z", 1000000, 0);
    tree.file("target", 999, 86400);
    // A relative link target is resolved from the directory holding the link, so ../target is the
    // file next to walk.
    tree.link("walk/to_file", "../target");
    tree.link("walk/to_dir", "../elsewhere");
    tree.link("walk/dangling", "../nothing");
    const std::string w = tree.path("walk");

    const auto files = store_walk(treedumpPOOL, w);
    // Links are followed for size, time and descent, but the path keeps the link's name: to_dir/z,
    // not elsewhere/z. The dangling link has no line and isn't counted.
    EXPECT_EQ(sorted(files.lines),
              sorted({"000,000,000,000,999  [B]  1970_01/Jan-02_00:00:00  " + w + "/to_file",
                      "000,000,001,000,000 [MB]  1970_01/Jan-01_00:00:00  " + w + "/to_dir/z"}));
    EXPECT_EQ(files.entries, 2);

    EXPECT_EQ(sorted(store_walk(treedumpPOOL_DIRonly, w).lines), sorted({w + "/", w + "/to_dir/"}));

    const auto c = count_walk(w);
    EXPECT_EQ(sorted(c.lines()),
              sorted({"FLDR:" + w + "/", "FILE:" + w + "/to_file", "FLDR:" + w + "/to_dir/",
                      "FILE:" + w + "/to_dir/z", "FILE:" + w + "/dangling"}));
    // The folders are walk and to_dir; the files are to_file, z and also the dangling link, which
    // this walk counts where the file walk drops it. Entries is 2 + 3 without the start directory.
    EXPECT_EQ(c.fld, 2);
    EXPECT_EQ(c.fls, 3);
    EXPECT_EQ(c.entries, 4);
}

TEST(TreeWalk, NamesWithAnyBytesAreKeptAsTheyAre) {
    TempTree tree;
    const std::vector<std::string> names = {"new\nline", "tab\t", "esc\x1b", "ff\xff",
                                            "trailing  "};
    for (const std::string& name : names) tree.file(name, 1);
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back(tree.path(name));

    std::vector<std::string> stored;
    // The path starts at offset 51: 19 for the size, 1 space, 4 for the padded unit, 2 spaces, 23
    // for the time and 2 spaces.
    for (const std::string& line : store_walk(treedumpPOOL, tree.root()).lines)
        stored.push_back(line.substr(51));
    EXPECT_EQ(sorted(stored), sorted(paths));

    // The raw output is searched instead of split lines, since the name with a newline would be
    // cut in two.
    const auto c = count_walk(tree.root());
    for (const std::string& path : paths)
        EXPECT_NE(c.out.find("FILE:" + path + "\n"), std::string::npos);
}

// ---- standard output of the counting walk ----

// Enough names that the echo is written in several pieces during the walk.
void add_many_files(TempTree& tree, int n) {
    // The number in front keeps the names distinct; the padding makes each echoed line longer than
    // 120 bytes, so 1500 files give over 180,000 bytes.
    for (int i = 0; i < n; ++i) tree.file(std::to_string(i) + std::string(120, 'n'));
}

// A signal shows as pending only while it is blocked and undelivered, so this finds a SIGPIPE that
// was held back and never consumed.
bool sigpipe_pending() {
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    return sigismember(&pending, SIGPIPE) == 1;
}

sigset_t current_mask() {
    sigset_t mask;
    // With a null new set the call only reads the mask, and its first argument is ignored.
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    return mask;
}

TEST(CountingWalkOutput, PipeWithoutReaderNeitherKillsNorStops) {
    TempTree tree;
    add_many_files(tree, 1500);
    struct sigaction default_action = {}, old_action;
    default_action.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &default_action, &old_action);  // SIGPIPE would end the process
    const sigset_t mask_before = current_mask();

    // Text still buffered would otherwise be flushed into the broken pipe and lost.
    std::fflush(stdout);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);  // the reader went away
    const int saved = dup(STDOUT_FILENO);
    dup2(fds[1], STDOUT_FILENO);
    // Descriptor 1 is now the pipe's only write end; with no reader, each write to it fails with
    // EPIPE and raises SIGPIPE.
    close(fds[1]);
    int64_t entries = 0, fld = 0, fls = 0;
    const int32_t result = treedumpMORE(tree.root().c_str(), 0, 0, entries, fld, fls);
    // Standard output is restored before the checks, so that their failure messages can be seen.
    dup2(saved, STDOUT_FILENO);
    close(saved);
    // An error flag set by a failed write would otherwise stay on the stream for later tests.
    clearerr(stdout);

    EXPECT_EQ(result, 0);
    EXPECT_EQ(entries, 1500);
    EXPECT_EQ(fls, 1500);
    EXPECT_EQ(fld, 1);
    // A SIGPIPE left pending would strike as soon as the signal was unblocked.
    EXPECT_FALSE(sigpipe_pending());
    const sigset_t mask_after = current_mask();
    EXPECT_EQ(sigismember(&mask_after, SIGPIPE), sigismember(&mask_before, SIGPIPE));
    sigaction(SIGPIPE, &old_action, nullptr);
}

TEST(CountingWalkOutput, ClosedStandardOutput) {
    TempTree tree;
    add_many_files(tree, 600);
    tree.dir("sub");  // opened while descriptor 1 is free: it must not receive the echo
    tree.file("sub/x");
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    // This makes 1 the lowest free number, which the next open in the walk will receive.
    close(STDOUT_FILENO);
    int64_t entries = 0, fld = 0, fls = 0;
    const int32_t result = treedumpMORE(tree.root().c_str(), 0, 0, entries, fld, fls);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    clearerr(stdout);
    EXPECT_EQ(result, 0);
    // 600 files, sub and sub/x; the start directory counts only in fld.
    EXPECT_EQ(entries, 602);
    EXPECT_EQ(fld, 2);
    EXPECT_EQ(fls, 601);
}

TEST(CountingWalkOutput, StdioTextBeforeTheWalkComesFirstAndAllLinesArrive) {
    TempTree tree;
    add_many_files(tree, 1500);
    std::fflush(stdout);
    FILE* capture = std::tmpfile();
    ASSERT_NE(capture, nullptr);
    const int saved = dup(STDOUT_FILENO);
    dup2(fileno(capture), STDOUT_FILENO);
    // If the walk wrote to the descriptor without flushing stdio first, this text would land after
    // the echo.
    std::fputs("before the walk\n", stdout);  // still in stdio's buffer
    int64_t entries = 0, fld = 0, fls = 0;
    treedumpMORE(tree.root().c_str(), 0, 0, entries, fld, fls);
    // Whatever stdio still holds must reach the capture file before descriptor 1 points elsewhere.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    // The duplicated descriptor shares its file offset with capture, which therefore stands at the
    // end of the output.
    std::rewind(capture);
    std::string out;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, capture)) > 0) out.append(buffer, n);
    std::fclose(capture);
    const std::string first = "before the walk\nFLDR:" + tree.root() + "/\n";
    EXPECT_EQ(out.substr(0, first.size()), first);
    // One line of text, one for the start directory and one for each file: 1502 newlines.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1 + 1 + 1500);
}

}  // namespace
