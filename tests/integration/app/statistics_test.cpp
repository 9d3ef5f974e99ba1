// The right button's 4-second hold through brimlow-headless scripts: the switch between the
// directory and the tree list, and the popular file types statistics box with its counts,
// what closes it, and trees whose files are not ordinary.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>


#include "cells.h"
#include "harness.h"
#include "tests/unit/scan/temp_tree.h"

namespace brimlow::testing {
namespace {

constexpr const char* kReady = "wait 2\nmouse 30 10\nwait 0.1\n";
// Held still for more than 4 seconds, released while the box is being drawn.
constexpr const char* kHold = "press 2\nwait 4.3\nrelease 2\nwait 1\n";
constexpr const char* kLeftClick = "press 1\nwait 0.05\nrelease 1\nwait 0.3\n";
const std::string kTitle = "[ Popular File Types Statistics (within the whole list) ]";

bool box_shown(const Frame& f) {
    return f[2].find(kTitle) != std::string::npos;
}

// The text of the box row of pattern number k (1-based): row k + 4, columns 5 to 63.
std::string row_text(const Frame& f, int k) {
    return cells(f[static_cast<size_t>(k + 3)], 5, 59);
}

std::string right(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string expected_row(const std::string& count, const std::string& pattern,
                         const std::string& bytes) {
    return "Found " + right(count, 12) + " " + right(pattern, 6) + " files in " + right(bytes, 18) +
           " bytes";
}

TEST(Statistics, CountsAndBytesPerPatternThenTheTreeList) {
    Fixture fx;
    fx.config("\n100\n48\n");
    fx.file("a.h", 5);
    fx.file("sub/B.H", 7);
    fx.file("c.html", 100);
    fx.file("sub/deeper/d.htm", 30);
    fx.file("e.TXT", 11);
    fx.file("sub/f.txt", 1222);
    fx.file("g.c", 3);
    const HeadlessResult r = fx.run(std::string(kReady) + kHold + "dump\ndump colors\n" +
                                    kLeftClick + "dump\ndump colors\n");
    const std::vector<Frame> f = r.frames();
    ASSERT_EQ(f.size(), 4u);
    ASSERT_TRUE(box_shown(f[0])) << f[0][2];
    EXPECT_EQ(cells(f[0][2], 3, 3), "┌─[");
    struct Row {
        int k;
        const char* pattern;
        const char* count;
        const char* bytes;
    };
    for (const Row& row :
         {Row{25, "*.H", "2", "12"}, Row{9, "*.HTML", "1", "100"}, Row{8, "*.HTM", "1", "30"},
          Row{10, "*.TXT", "2", "1,233"}, Row{26, "*.C", "1", "3"}, Row{3, "*.PDF", "0", "0"},
          Row{1, "*.MOBI", "0", "0"}, Row{40, "*.ISO", "0", "0"}})
        EXPECT_EQ(row_text(f[0], row.k), expected_row(row.count, row.pattern, row.bytes))
            << row.pattern;
    EXPECT_EQ(colours_at(f[1][4], 5), "72");   // odd rows 7 on 2
    EXPECT_EQ(colours_at(f[1][5], 63), "B2");  // even rows 11 on 2
    EXPECT_EQ(f[0][48].find("[Status: DONE; LastKeyMouseInput: Held 'RightButton' for 4 seconds;"),
              0u);
    // Closed: the tree list from its first line.
    EXPECT_FALSE(box_shown(f[2]));
    EXPECT_EQ(cells(f[2][0], 52, shown_path(fx.start()).size()), shown_path(fx.start()));
    EXPECT_EQ(cursor_row(f[3]), 0);
    EXPECT_EQ(position_of(f[2][48]), "Offset: 014%; Line: 1]");
}

TEST(Statistics, ClosedByALeftOrMiddleButtonTheWheelOrAKeyButNotTheRightButton) {
    Fixture fx;
    fx.config("\n100\n48\n");
    fx.file("a.txt", 1);
    struct Case {
        const char* name;
        const char* input;
        bool closes;
    };
    for (const Case& c :
         {Case{"left", "press 1\nwait 0.05\nrelease 1\n", true},
          Case{"middle", "press 3\nwait 0.05\nrelease 3\n", true}, Case{"wheel", "wheel 1\n", true},
          Case{"key", "tap x\n", true}, Case{"right", "press 2\nwait 0.05\nrelease 2\n", false},
          Case{"pointer moved", "mouse 50 30\n", false}}) {
        const HeadlessResult r = fx.run(std::string(kReady) + kHold + c.input + "wait 0.5\ndump\n" +
                                        kLeftClick + "dump\n");
        const std::vector<Frame> f = r.frames();
        ASSERT_EQ(f.size(), 2u) << c.name;
        EXPECT_EQ(box_shown(f[0]), !c.closes) << c.name;
        EXPECT_FALSE(box_shown(f[1])) << c.name;
        EXPECT_EQ(line_of(f[1][48]), 1) << c.name;  // the wheel's notch went to the box
    }
}

TEST(Statistics, OnlyIntoATreeModeOnFortyEightRowsAndOncePerPress) {
    Fixture fx;
    fx.config("\n100\n48\n");
    fx.file("a.txt", 1);
    // Held on: one box; still held (and still) after a key closed it: nothing more. Held
    // again in TreeFILE: back to the directory without a box.
    const HeadlessResult r = fx.run(std::string(kReady) +
                                    "press 2\nwait 5\ndump\ntap x\n"
                                    "wait 5\ndump\nrelease 2\nwait 0.5\n" +
                                    kHold + "dump\n");
    const std::vector<Frame> f = r.frames();
    ASSERT_EQ(f.size(), 3u);
    EXPECT_TRUE(box_shown(f[0]));
    EXPECT_FALSE(box_shown(f[1]));
    EXPECT_EQ(cells(f[1][0], 1, 19), "000,000,000,000,001");
    EXPECT_FALSE(box_shown(f[2]));
    EXPECT_TRUE(f[2][0].rfind(" DIRECTORY", 0) == 0 || f[2][0].rfind(" FILE.....", 0) == 0);

    // 47 list rows: the switch, no box.
    Fixture small;
    small.config("\n100\n47\n");
    small.file("a.txt", 1);
    const std::vector<Frame> g = small.run(std::string(kReady) + kHold + "dump\n").frames(48);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(cells(g[0][0], 1, 19), "000,000,000,000,001");
    EXPECT_EQ(g[0][2].find("Popular"), std::string::npos);
}

TEST(Statistics, SpecialFilesNamedLikePopularTypesAndTreesWithoutFiles) {
    Fixture fx;
    fx.config("\n100\n48\n");
    const fs::path root = fx.start();
    ASSERT_EQ(mkfifo((root / "song.mp3").c_str(), 0600), 0);
    const int sock = scan_test::bound_socket((root / "notes.txt").string());
    const bool device = mknod((root / "null.txt").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    fs::create_symlink("/dev/zero", root / "zero.mp3");
    fs::create_symlink("missing", root / "gone.txt");  // no status: no line
    fx.file("real.mp3", 4);
    const std::vector<Frame> f =
        fx.run(std::string(kReady) + kHold + "dump\n" + kLeftClick).frames();
    close(sock);
    ASSERT_EQ(f.size(), 1u);
    ASSERT_TRUE(box_shown(f[0]));
    EXPECT_EQ(row_text(f[0], 34), expected_row("3", "*.MP3", "4"));
    EXPECT_EQ(row_text(f[0], 10), expected_row(device ? "2" : "1", "*.TXT", "0"));

    // Only directories: the file walk's list is " Empty List", every row 0. The directories
    // list (double right Shift, then two holds) has no such lines: 0 too.
    Fixture dirs;
    dirs.config("\n100\n48\n");
    dirs.dir("a.txt/b.mp3");
    const std::vector<Frame> g =
        dirs.run(std::string(kReady) + kHold + "dump\n" + kLeftClick + "dump\n" + kHold +
                 "down RShift\nwait 0.05\nup RShift\nwait 0.1\ndown RShift\nwait 0.05\nup RShift\n"
                 "wait 1.5\n" +
                 kHold + kHold + "dump\n" + kLeftClick + "dump\n")
            .frames();
    ASSERT_EQ(g.size(), 4u);
    for (const Frame& frame : {g[0], g[2]}) {
        ASSERT_TRUE(box_shown(frame));
        for (int k = 1; k <= 40; ++k)
            EXPECT_EQ(cells(frame[static_cast<size_t>(k + 3)], 11, 12), right("0", 12)) << k;
    }
    EXPECT_EQ(trimmed(g[1][0]), " Empty List");
    const std::string start = shown_path(dirs.start());
    EXPECT_EQ(cells(g[3][0], 1, start.size()), start);  // TreeDIRECTORY
}

}  // namespace
}  // namespace brimlow::testing
