// Double taps and the view modes, Enter and the hex view, Backspace, the quit chords and the
// status row on a narrow window, driven through brimlow-headless scripts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "harness.h"
#include "tests/unit/scan/temp_tree.h"

namespace brimlow::testing {
namespace {

constexpr size_t kRows = 21;                  // 20 list rows and the status row
constexpr const char* kConfig = "\n220\n20\n";  // wide enough for whole hex lines

enum class Mode { Directory, TreeFiles, TreeDirectories, Hex, Unknown };

// Which list a frame shows, judged from its first row.
Mode mode_of(const Frame& f, const std::string& start) {
    const std::string& row = f[0];
    if (row.rfind(" DIRECTORY", 0) == 0 || row.rfind(" FILE.....", 0) == 0) return Mode::Directory;
    if (row.size() > 52 && row[19] == ' ' && row[20 + 3] == ']' && row.substr(51, start.size()) == start)
        return Mode::TreeFiles;
    if (row.rfind(start, 0) == 0) return Mode::TreeDirectories;
    if (row.size() >= 210 && row[64] == ' ' && std::isxdigit(static_cast<unsigned char>(row[65])))
        return Mode::Hex;
    return Mode::Unknown;
}

// Two taps of `key` whose presses begin `apart` seconds apart, then time for the command.
std::string double_tap(const std::string& key, double apart = 0.2) {
    std::ostringstream s;
    s << "down " << key << "\nwait 0.05\nup " << key << "\nwait " << apart - 0.05 << "\ndown "
      << key << "\nwait 0.05\nup " << key << "\nwait 1.5\n";
    return s.str();
}

// The row (0-based) at which the program lists `name` after `script` on this screen.
int listed_row(const Fixture& fx, const std::string& name, const std::string& script = "wait 1\n") {
    return testing::row_of(fx, name, script, kRows);
}

std::string status_of(const Frame& f) { return f[kRows - 1]; }

TEST(Modes, DoubleTapsWalkTheTreeAndSwitchAsTheTableSays) {
    Fixture fx;
    fx.config(kConfig);
    fx.file("a.txt", 70);
    fx.file("sub/c.txt", 3);
    const int file_row = listed_row(fx, "a.txt");
    ASSERT_GE(file_row, 0);
    const std::string L = double_tap("LShift"), R = double_tap("RShift");
    // Every transition: D-L->F-R->T-R->D-R->T-L->D-L->F-L->D, then the hex view -L-> D and
    // the hex view -R-> T.
    const std::string open_file = down_to(file_row) + "tap Enter\nwait 1\ndump\n";
    std::string script = "wait 1\nmouse 1 1\n";  // the pointer off the tool ribbon
    for (const std::string& tap : {L, R, R, R, L, L, L}) script += tap + "dump\n";
    script += open_file + L + "dump\n" + open_file + R + "dump\ntitle\n";
    const HeadlessResult r = fx.run(script);
    const std::vector<Frame> f = r.frames(kRows);
    ASSERT_EQ(f.size(), 11u) << r.out;
    const std::string start = shown_path(fx.start());
    using M = Mode;
    const std::vector<Mode> want = {M::TreeFiles, M::TreeDirectories, M::Directory,
                                    M::TreeDirectories, M::Directory, M::TreeFiles,
                                    M::Directory, M::Hex, M::Directory, M::Hex,
                                    M::TreeDirectories};
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(mode_of(f[i], start), want[i]) << i;
    // The file walk lists both files (each line ends in its NUL, shown blank); the directory
    // walk the start and sub.
    std::vector<std::string> files = {trimmed(f[0][0]).substr(51), trimmed(f[0][1]).substr(51)};
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{start + "a.txt", start + "sub/c.txt"}));
    EXPECT_EQ(trimmed(f[10][1]), start + "sub/");
    EXPECT_NE(status_of(f[0]).find("LastKeyMouseInput: Pressed 'Double_LeftSHIFTkey';"),
              std::string::npos);
    EXPECT_NE(status_of(f[10]).find("Pressed 'Double_RightSHIFTkey';"), std::string::npos);
    EXPECT_EQ(position_of(status_of(f[10])), "Offset: 050%; Line: 1]");
    EXPECT_EQ(r.lines().back(), "Brimlow, 220x20, revision 7+++; Directory: " + start);
}

// A filter applied in the directory list is gone after a toggle: the tree list shows every file.
TEST(Modes, AToggleDropsTheFilter) {
    Fixture fx;
    fx.config(kConfig);
    fx.file("keep.txt", 1);
    fx.file("other.bin", 1);
    const std::string filter = "tap /\nwait 0.1\ntap Esc\ntype *keep*\ntap /\nwait 1.5\n";
    const HeadlessResult r = fx.run("wait 1\nmouse 1 1\nwait 0.1\n" + filter + "dump\n" +
                                    double_tap("LShift") + "dump\n");
    const std::vector<Frame> f = r.frames(kRows);
    ASSERT_EQ(f.size(), 2u) << r.out;
    EXPECT_EQ(trimmed(f[0][0]).substr(58), "keep.txt");  // the one match
    EXPECT_EQ(trimmed(f[0][1]), "");
    EXPECT_EQ(mode_of(f[1], shown_path(fx.start())), Mode::TreeFiles);
    EXPECT_NE(trimmed(f[1][1]), "");  // both files: no filter any more
    EXPECT_EQ(position_of(status_of(f[1])), "Offset: 050%; Line: 1]");
}

// A tree as hostile as trees get: links to an ancestor and nowhere, a FIFO and a socket named
// like popular files, an unreadable directory, long and strange names. Both tree views are
// walked and left again; the program stays up.
TEST(Modes, HostileTreesToggleToBothTreeViewsAndBack) {
    Fixture fx;
    fx.config(kConfig);
    const fs::path root = fx.start();
    fx.file("deep/er/file.txt", 5);
    fs::create_directory_symlink("../..", root / "deep/er/up");
    fs::create_symlink("missing", root / "dangling");
    ASSERT_EQ(mkfifo((root / "song.mp3").c_str(), 0600), 0);
    const int sock = scan_test::bound_socket((root / "notes.txt").string());
    fx.dir("locked");
    fx.file("locked/x", 1);
    chmod((root / "locked").c_str(), 0);
    fx.file(std::string(255, 'n'), 1);
    fx.file("caf\xE9\nnewline", 1);
    fx.dir("empty");

    const std::string L = double_tap("LShift"), R = double_tap("RShift");
    const HeadlessResult r = fx.run("wait 1\n" + L + "dump\n" + L + R + "dump\n" + R + "dump\n");
    chmod((root / "locked").c_str(), 0700);
    close(sock);
    const std::vector<Frame> f = r.frames(kRows);
    ASSERT_EQ(f.size(), 3u) << r.out;
    const std::string start = shown_path(root);
    EXPECT_EQ(mode_of(f[0], start), Mode::TreeFiles);
    EXPECT_EQ(mode_of(f[1], start), Mode::TreeDirectories);
    EXPECT_EQ(mode_of(f[2], start), Mode::Directory);
    EXPECT_NE(r.lines().back(), "exit");
}

TEST(Modes, OnlyTwoPressesCloseTogetherToggle) {
    Fixture fx;
    fx.config(kConfig);
    fx.file("a.txt", 1);
    const std::string start = shown_path(fx.start());
    struct Case {
        std::string taps;
        Mode after;
    };
    const std::string tap = "down LShift\nwait 0.05\nup LShift\nwait 0.05\n";
    for (const Case& c :
         {Case{double_tap("LShift", 0.30), Mode::TreeFiles},
          Case{double_tap("LShift", 0.34), Mode::Directory},
          Case{tap + tap + tap + "wait 1.5\n", Mode::TreeFiles},  // three quick taps: once
          Case{"down LShift\nwait 1\nup LShift\nwait 0.05\n" + tap + "wait 1.5\n",
               Mode::Directory}}) {  // a hold, then a tap
        const std::vector<Frame> f = fx.run("wait 1\n" + c.taps + "dump\n").frames(kRows);
        ASSERT_EQ(f.size(), 1u) << c.taps;
        EXPECT_EQ(mode_of(f[0], start), c.after) << c.taps;
    }
}

TEST(Enter, DirectoriesDotAndDotDotWithTheirTitlesAndTriggers) {
    Fixture fx;
    fx.config(kConfig);
    fx.file("sub/inner.txt", 1);
    const std::string start = shown_path(fx.start());
    const std::string title = "Brimlow, 220x20, revision 7+++; Directory: ";
    const int sub = listed_row(fx, "sub");
    ASSERT_GE(sub, 0);
    const std::string into_sub = "wait 1\nmouse 1 1\n" + down_to(sub) + "tap Enter\nwait 1\n";
    const int dot = listed_row(fx, ".", into_sub), dotdot = listed_row(fx, "..", into_sub);
    ASSERT_GE(dot, 0);
    ASSERT_GE(dotdot, 0);
    // Into sub with Enter; "." with Enter; ".." with a double tap of left Ctrl.
    const HeadlessResult r =
        fx.run(into_sub + "title\ndump\n" + down_to(dot) + "tap Enter\nwait 1\ntitle\n" +
               down_to(dotdot) + double_tap("LCtrl") + "title\ndump\n");
    std::vector<std::string> titles;
    for (const std::string& line : r.lines())
        if (line.rfind("Brimlow, ", 0) == 0) titles.push_back(line);
    const std::vector<Frame> f = r.frames(kRows);
    ASSERT_EQ(f.size(), 2u) << r.out;
    ASSERT_EQ(titles.size(), 3u);
    EXPECT_EQ(titles[0], title + start + "sub/");
    EXPECT_NE(status_of(f[0]).find("LastKeyMouseInput: Enter released;"), std::string::npos);
    EXPECT_EQ(position_of(status_of(f[0])), "Offset: 012%; Line: 1]");  // 1 of 8: 12.5, to even
    EXPECT_EQ(trimmed(f[0][4]), "Path:        " + start + "sub/");
    EXPECT_EQ(titles[1], title + start + "sub/");  // "." is where we were
    EXPECT_EQ(titles[2], title + start);
    EXPECT_NE(status_of(f[1]).find("LastKeyMouseInput: Double_LCTRLkey;"), std::string::npos);
}

// Directory names as hostile as names get: bytes above 127, a newline.
TEST(Enter, NamesWithHighBytesAndANewline) {
    Fixture fx;
    fx.config(kConfig);
    const std::string name = "d\xE9j\xE0\nvu";
    fx.file(name + "/x", 1);
    const std::vector<Frame> first = fx.run("wait 1\ndump\n").frames(kRows);
    ASSERT_EQ(first.size(), 1u);
    int row = -1;
    for (size_t i = 0; i + 1 < kRows; ++i)
        if (first[0][i].find("vu") != std::string::npos) row = static_cast<int>(i);
    ASSERT_GE(row, 0);
    const HeadlessResult r = fx.run("wait 1\n" + down_to(row) + "tap Enter\nwait 1\ntitle\n");
    const std::string want =
        "Brimlow, 220x20, revision 7+++; Directory: " + shown_path(fx.start()) + name + "/\n";
    ASSERT_GE(r.out.size(), want.size());
    EXPECT_EQ(r.out.substr(r.out.size() - want.size()), want);
}

TEST(Enter, AnAltKeyHeldKeepsEnterFromEntering) {
    Fixture fx;
    fx.config(kConfig);
    fx.dir("sub");
    const int sub = listed_row(fx, "sub");
    ASSERT_GE(sub, 0);
    const std::string start = shown_path(fx.start());
    struct Case {
        std::string keys;
        std::string before, after;  // the directory before right Alt comes up, and at the end
    };
    for (const Case& c : {
             Case{"down LAlt\ntap Enter\ntitle\nup LAlt\n", start, start},
             Case{"down RAlt\ntap Enter\ntitle\nup RAlt\n", start, start},
             // Released under right Alt: entered once right Alt comes up.
             Case{"down Enter\nwait 0.05\ndown RAlt\nwait 0.05\nup Enter\nwait 0.5\ntitle\n"
                  "up RAlt\n",
                  start, start + "sub/"},
         }) {
        const HeadlessResult r = fx.run("wait 1\n" + down_to(sub) + c.keys + "wait 1\ntitle\n");
        const std::vector<std::string> lines = r.lines();
        ASSERT_EQ(lines.size(), 2u) << c.keys;
        EXPECT_EQ(lines[0], "Brimlow, 220x21, revision 7+++; Directory: " + c.before) << c.keys;
        const std::string rows = c.after == start ? "21" : "20";  // the start-up title: + 1
        EXPECT_EQ(lines[1], "Brimlow, 220x" + rows + ", revision 7+++; Directory: " + c.after)
            << c.keys;
    }
}

TEST(HexView, LinesOfSmallFilesBackspaceAndTheTitle) {
    Fixture fx;
    fx.config(kConfig);
    fx.file("empty", 0);
    fx.file("sixtyfour", 64);
    fx.file("sixtyfive", 65);
    const std::string start = shown_path(fx.start());
    struct Case {
        std::string name;
        std::string last_position;
    };
    for (const Case& c : {Case{"empty", "Offset: 100%; Line: 1]"},
                          Case{"sixtyfour", "Offset: 100%; Line: 1]"},
                          Case{"sixtyfive", "Offset: 100%; Line: 2]"}}) {
        const int row = listed_row(fx, c.name);
        ASSERT_GE(row, 0);
        const HeadlessResult r = fx.run(
            "wait 1\n" + down_to(row) +
            "tap Enter\nwait 1\ntitle\ndump\ndown LCtrl\ndown End\nwait 0.05\nup End\nup LCtrl\n"
            "wait 0.1\ndump\ntap Backspace\nwait 1.5\ndump\ntitle\n");
        const std::vector<Frame> f = r.frames(kRows);
        ASSERT_EQ(f.size(), 3u) << r.out;
        EXPECT_EQ(r.lines().front(), "Brimlow, 220x20, revision 7+++; Directory: " + start +
                                         "; File: " + c.name + "; 'Backspace' to go back");
        EXPECT_EQ(mode_of(f[0], start), Mode::Hex) << c.name;
        EXPECT_EQ(position_of(status_of(f[1])), c.last_position) << c.name;
        if (c.name == "empty") {
            EXPECT_EQ(f[0][0].substr(0, 210), std::string(64, ' ') + " " + std::string(128, '0') +
                                                  " 0000000000000000");
        }
        if (c.name == "sixtyfive") {
            EXPECT_EQ(f[1][1].substr(194, 16), "0000000000000040");
        }
        // Backspace walks the tree and returns to the directory list.
        EXPECT_EQ(mode_of(f[2], start), Mode::Directory) << c.name;
        EXPECT_NE(status_of(f[2]).find("Pressed 'Double_LeftSHIFTkey'"), std::string::npos);
    }
}

TEST(Quit, ChordsWithEitherCtrlOrEitherAltEndTheProgram) {
    Fixture fx;
    fx.config(kConfig);
    for (const char* modifier : {"LCtrl", "RCtrl", "LAlt", "RAlt", "LShift"})
        for (const char* letter : {"q", "X"}) {
            const HeadlessResult r =
                fx.run(std::string("wait 1\ndown ") + modifier + "\nwait 0.05\ntap " + letter +
                       "\nwait 1\nup " + modifier + "\nwait 0.5\ndump\n");
            const bool quits = std::string(modifier) != "LShift";
            EXPECT_EQ(r.status, 0) << modifier << letter;
            EXPECT_EQ(!r.lines().empty() && r.lines().back() == "exit", quits) << modifier << letter;
        }
}

TEST(StatusRow, ANarrowWindowNeverScrollsItsList) {
    Fixture fx;
    fx.config("\n30\n10\n");
    fx.file("a.txt", 1);
    const HeadlessResult r = fx.run("wait 1\ndump\nwait 0.3\ndump\n" + double_tap("LShift") +
                                    double_tap("LShift") + "dump\n");
    const std::vector<Frame> f = r.frames(11);
    ASSERT_EQ(f.size(), 3u) << r.out;
    for (const Frame& frame : f) {
        const std::string first = frame[0].substr(0, 10);
        EXPECT_TRUE(first == " DIRECTORY" || first == " FILE.....") << frame[0];
        // The status part, cut at the row's end, under the position part printed over it.
        EXPECT_EQ(frame[10], "[Status:Offset: 012%; Line: 1]");
    }
}

}  // namespace
}  // namespace brimlow::testing
