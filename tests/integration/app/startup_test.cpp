#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <utility>

#include "harness.h"
#include "tests/grouped.h"

namespace brimlow::testing {
namespace {

// No grow animation and no resize wait: the rows are configured.
constexpr const char* kFixedSize = "\n186\n48\n";

// The last traced frame that still shows the start-up report.
Frame report_frame(const HeadlessResult& r) {
    Frame found;
    for (const Frame& f : r.frames())
        for (const std::string& row : f)
            if (row.find(" Done Parsing.") != std::string::npos) found = f;
    return found;
}

time_t local_time_of(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// Width and height of a PPM picture the driver wrote.
std::pair<int, int> picture_size(const fs::path& ppm) {
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int w = 0, h = 0;
    in >> magic >> w >> h;
    return {w, h};
}

TEST(StartUp, HelpTextThenTheTimeStampedReport) {
    Fixture fx;
    fx.config(kFixedSize);
    fx.dir("sub");
    fx.file("sub/b.bin", 10);
    fx.file("a.txt", 1);
    const HeadlessResult r = fx.run("trace\nwait 2\n", "2024-03-05 10:00:00");
    const Frame f = report_frame(r);
    ASSERT_EQ(f.size(), 49u) << r.out.substr(0, 2000);

    // The help text as its documentation gives it: a banner of six lines, 68 characters wide,
    // drawn from "_\\/|()<>`" and blanks, then these lines, one row each on 186 columns.
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(f[i].substr(68).find_first_not_of(' '), std::string::npos) << i;
        EXPECT_EQ(f[i].substr(0, 68).find_first_not_of("_\\/|()<>` "), std::string::npos) << f[i];
        EXPECT_NE(trimmed(f[i]), "") << i;
    }
    const std::vector<std::string> help = {
        "'Brimlow' - Linux/Windows simplistic directory browser, written by the Brimlow team, "
        "revision 7+++, 2023-Jan-17",
        "Mouse:",
        "    Button 1 - sets the cursor and the inverse line to the chosen position; hold (without "
        "moving for 4 seconds) to quit",
        "    Button 2 - [when held] Draws; hold (without moving for 4 seconds) - toggles "
        "Directory/TreeFILE mode; it is as Double-LShift but shows also 'stats' in TREE mode",
        "    Button 3 - [when released] - enters the DIRECTORY; Wheel Up/Dn - Up/Dn; Button 2 + "
        "Wheel Up/Dn - same as PgUp/PgDn",
        "    Button 2 + dragging (sideways) for at least 3/4 of all columns/cells (within 2 "
        "seconds) - same as Alt+X, Alt+Q",
        "    Button 2 + dragging (from top to bottom) for at least 7 lines/cells (within 2 "
        "seconds) - same as PgUp",
        "    Button 2 + dragging (from bottom to top) for at least 7 lines/cells (within 2 "
        "seconds) - same as PgDn",
        "    Button 2 + dragging (from left to right) for at least 1/4 of all columns/cells "
        "(within 2 seconds) - hides RightsidePanel",
        "    Button 2 + dragging (from right to left) for at least 1/4 of all columns/cells "
        "(within 2 seconds) - shows RightsidePanel",
        "    Button 1 + Button 1 (within 0.33 seconds) - Double-Left-Click - PgUp",
        "    Button 2 + Button 2 (within 0.33 seconds) - Double-Right-Click - PgDn",
        "Mouse+Keyboard:",
        "    LShift + Button 1/2 - Burst Up/Dn; LCtrl + Button 1/2 - Burst PgUp/PgDn",
        "    LShift + LCtrl + Button 1/2 = LCtrl+Home - going to the top left position / "
        "LCtrl+End - going to the bottom left position",
        "Keyboard:",
        "    Double-LShift - toggles Directory/TreeFILE mode; Double-RShift - toggles "
        "Directory/TreeDIRECTORY mode; Double-LCtrl or Enter(released) - enters the DIRECTORY",
        "    F1(released), F2(released), F3(released), F4(released) sorts the respective "
        "FileType/FileSize/FileModifiedTime/FileName column, F12(released) Torus",
        "    Ctrl+Home/End - going to the top/bottom left position; Up/Dn/PgUp/PgDn; Ins - "
        "toggles low/high cursor",
        "    Double-LAlt or Alt+Enter - toggles window/fullscreen mode; Alt+X, Ctrl+X, Alt+Q or "
        "Ctrl+Q - quit to the system, without demanding keypress",
        "    LCtrl+RCtrl - Reporting (in status line in red color) the time for PgDn-ing "
        "(page-by-page) the entire directory",
        "    LShift+RShift - Reporting (in status line in red color) the time for Down-ing "
        "(line-by-line) the entire directory",
        "    Esc - Stops the auto-scrolling started with LCtrl+RCtrl or LShift+RShift; "
        "`(released) - Wildcard Case-Insensitive Animated Search, under the INVERSE one, downward",
        "    /(released) - Wildcard Case-Insensitive Filter for currently loaded list",
        "Notes:",
        "    During the auto-scroll, you can still press PgUp, PgDn, Ctrl+Home, Ctrl+End, Esc; "
        "Move mouse cursor within 3 most right columns to unhide the ScrollBar/ToolRibbon",
        "    For font, hit '4' 16x32 Cordata, 'T' 2x(8x16) Toshiba, 'F' 8x16 Fujitsu, 'D' 16x16 "
        "Fujitsu, 'S' 8x16 Stingray, 'C' 8x16 CompaqThin, 'V' 6x12 DOS-V, '8' 8x8 Toshiba, 'J' "
        "12x24 DOS-V",
        "    Writing (in APPEND mode) each visited DIRECTORY to 'Brimlow.log.txt', located in the "
        "invoking (home to the binary) folder"};
    for (size_t i = 0; i < help.size(); ++i) EXPECT_EQ(trimmed(f[6 + i]), help[i]) << 6 + i;
    EXPECT_EQ(help[26].size(), 184u);  // the longest line leaves two columns free

    EXPECT_EQ(trimmed(f[34]), "");
    const std::vector<std::string> report = {
        " Reading...",
        " Allocating 5GB for minimum 5GB/4096 =~ 1.25+ Million MaxLength filepaths (or more "
        "likely 5GB/256 =~ 20+ Million)...",
        " All Directories-and-Files in the current DIRECTORY (counting '.' and '..'): 4",
        " All Directories-and-Files in the current TREE (not counting '.' and '..'): 3 where "
        "1/2 Directories/Files",
        " Done Reading.",
        " Parsing...",
        " Done Parsing."};
    for (size_t i = 0; i < report.size(); ++i) {
        const std::string row = trimmed(f[35 + i]);
        ASSERT_GE(row.size(), 8u);
        EXPECT_EQ(row.substr(0, 6), "10:00:") << row;  // the virtual clock's time
        EXPECT_EQ(row.substr(8), report[i]);
    }
    EXPECT_EQ(f[48].substr(0, 37), "[Status: DONE; LastKeyMouseInput: \"\";");
    // The counting walk echoes one line per entry.
    const std::string start = shown_path(fx.start());
    EXPECT_NE(r.stdout.find("FLDR:" + start + "sub/\n"), std::string::npos) << r.stdout;
    EXPECT_NE(r.stdout.find("FILE:" + start + "sub/b.bin\n"), std::string::npos);
    EXPECT_NE(r.stdout.find("FILE:" + start + "a.txt\n"), std::string::npos);
}

TEST(StartUp, ConfiguredFontSizeAndPool) {
    Fixture fx;
    fx.config("V\n120\n40\n1\n");
    const fs::path shot = fx.home().parent_path() / "v.ppm";
    const HeadlessResult r = fx.run("trace\nwait 2\nscreenshot " + shot.string() + "\ntitle\n");
    // Drawn in the "V" font: 8 x 9 pixel cells.
    EXPECT_EQ(picture_size(shot), std::make_pair(120 * 8, 41 * 9));
    const std::vector<Frame> frames = r.frames(41);
    ASSERT_FALSE(frames.empty());
    std::string all;
    for (const Frame& f : frames)
        for (const std::string& row : f) {
            // 120 columns (the tool ribbon's shade cells take three bytes each)
            EXPECT_EQ(std::count_if(row.begin(), row.end(),
                                    [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }),
                      120);
            all += row;
        }
    EXPECT_NE(all.find(" Allocating 1GB for minimum 1GB/4096 =~ .25+ Million MaxLength filepaths "
                       "(or more likely 1GB/256 =~ 4+ Million)..."),
              std::string::npos);
    EXPECT_EQ(r.lines().back(),
              "Brimlow, 120x41, revision 7+++; Directory: " + shown_path(fx.start()));
}

TEST(StartUp, UnusableConfigurationsFallBackOrAreCutToTheDesktop) {
    struct Case {
        const char* config;
        const char* size;
    };
    // The driver's desktop is 7680 x 4320 pixels: 960 x 270 cells of the default font.
    for (const Case& c : {Case{"x\n5\n2\n0\n", "186x49"},           // too small, pool 0 keeps 5
                          Case{"\r\n-40\r\n1e9\r\n", "186x270"},    // negative, huge, CRLF
                          Case{"\n100\n30.5\n", "100x31"},          // halves to even: 30
                          Case{"\nabc\n\n", "186x49"},            // no numbers at all
                          Case{"\n1000\n300\n", "960x270"}}) {    // cut to the desktop
        Fixture fx;
        fx.config(c.config);
        const HeadlessResult r = fx.run("wait 3\ntitle\n");
        EXPECT_EQ(r.status, 0) << c.config;
        ASSERT_FALSE(r.lines().empty()) << c.config;
        EXPECT_EQ(r.lines().back().substr(0, 9 + std::string(c.size).size()),
                  std::string("Brimlow, ") + c.size)
            << c.config;
    }
}

// A pool that cannot be had: the report says so and where its size is set, in colour, and
// waits for a key (or a close) before the program ends with status 1. Sizes the configuration
// cannot give fall back to the default, and a number's trailing text is no part of it.
TEST(StartUp, APoolThatCannotBeReservedIsReportedUntilAKeyEndsTheProgram) {
    struct Case {
        const char* pool;
        const char* reserved;  // the report's size, or nothing when it cannot be reserved
        const char* end;       // what ends the waiting program
    };
    for (const Case& c : {Case{"100000000", nullptr, "tap a\n"},  // 100 PB
                          Case{"1000000", nullptr, "close\n"},     // 1 PB, the window closed
                          Case{"9000000000", nullptr, "tap Esc\n"},  // past the byte range
                          Case{"0", " Allocating 5GB", ""}, Case{"-3", " Allocating 5GB", ""},
                          Case{"2GB, please", " Allocating 2GB", ""}}) {
        Fixture fx;
        fx.config(std::string(kFixedSize) + c.pool + "\n");
        const HeadlessResult r =
            fx.run(std::string("trace\nwait 5\ndump\ndump colors\n") + c.end + "wait 1\n");
        const std::string all = r.out;
        if (c.reserved != nullptr) {
            EXPECT_EQ(r.status, 0) << c.pool;
            EXPECT_NE(all.find(c.reserved), std::string::npos) << c.pool;
            continue;
        }
        EXPECT_EQ(r.status, 1) << c.pool;
        EXPECT_EQ(r.lines().back(), "exit") << c.pool;
        const std::string message = std::string(" The path pool of ") + c.pool +
                                    " GB cannot be reserved (";
        const size_t at = all.find(message);
        ASSERT_NE(at, std::string::npos) << c.pool << "\n" << all;
        EXPECT_NE(all.find("); the fourth line of Brimlow.ini sets its size in gigabytes: a smaller "
                           "pool may fit.", at),
                  std::string::npos);
        EXPECT_NE(all.find(" Brimlow cannot go on: press a key to end it."), std::string::npos);
        // The report in the program's colours (index 9 is blue text, 59 in the dump), not grey.
        EXPECT_NE(all.find("90909090"), std::string::npos) << c.pool;
    }
}

// A font file that does not load is named in the report, with where the files come from; the
// built-in font stands in and the program goes on.
TEST(StartUp, AMissingFontIsReportedAndTheBuiltInFontStandsIn) {
    Fixture fx;
    fx.config(kFixedSize);
    fs::remove(fx.home() / "Px437_Portfolio_6x8.ttf");
    fs::remove(fx.home() / "Mx437_ToshibaTxL2_8x8.ttf");  // a link to the build's font
    std::ofstream(fx.home() / "Mx437_ToshibaTxL2_8x8.ttf") << "not a font";
    const HeadlessResult r = fx.run("trace\nwait 3\ntitle\n");
    EXPECT_EQ(r.status, 0);
    for (const char* file : {"Px437_Portfolio_6x8.ttf", "Mx437_ToshibaTxL2_8x8.ttf"})
        EXPECT_NE(r.out.find(" The font file " + fx.home().string() + "/" + file +
                             " is missing or unreadable; the built-in font stands in (the "
                             "fonts-pc and fonts-pc-extra packages provide it)."),
                  std::string::npos)
            << file;
    EXPECT_EQ(r.out.find("MxPlus_ToshibaTxL2_8x16.ttf is missing"), std::string::npos);
}

TEST(StartUp, FirstPageColumnsTrailerStatusAndColours) {
    Fixture fx;
    fx.config(kFixedSize);
    fx.file("a.txt", 1234, local_time_of(1993, 6, 3, 21, 49, 8));
    fx.file("b.txt", 5, local_time_of(2020, 11, 28, 9, 5, 7));
    const HeadlessResult r = fx.run("wait 0.3\npalette\nwait 2\nmouse 1 1\nwait 0.1\ndump\ndump colors\npalette\n");
    const std::vector<std::string> lines = r.lines();
    // During the BUSY pause the palette is grey (computed from the 6-bit read-back).
    ASSERT_GE(lines.size(), 16u);
    EXPECT_EQ(lines[1], "383838");  // 0000A8 -> 0,0,42 -> 168/3 = 56
    EXPECT_EQ(lines[9], "8C8C8C");  // 5454FC -> 21,21,63 -> (84+84+252)/3 = 140
    const std::vector<Frame> frames = r.frames();
    ASSERT_EQ(frames.size(), 2u);
    const Frame& text = frames[0];
    const Frame& colours = frames[1];

    auto row_of = [&](const std::string& name) {
        for (size_t i = 0; i < 48; ++i)
            if (trimmed(text[i]).size() >= 59 && trimmed(text[i]).substr(58) == name) return i;
        return size_t{999};
    };
    const size_t a = row_of("a.txt");
    ASSERT_LT(a, 4u);
    EXPECT_EQ(trimmed(text[a]),
              " FILE.....  ..............1,234  1993_06/Jun-03_21:49:08  a.txt");
    EXPECT_EQ(trimmed(text[row_of("b.txt")]),
              " FILE.....  ..................5  2020_11/Nov-28_09:05:07  b.txt");
    EXPECT_EQ(text[row_of(".")].substr(0, 12), " DIRECTORY  ");
    EXPECT_EQ(trimmed(text[4]), "");
    EXPECT_EQ(trimmed(text[5]), "Path:        " + shown_path(fx.start()));
    EXPECT_EQ(trimmed(text[6]), "Directories: ..................2");
    EXPECT_EQ(trimmed(text[7]), "Files:       ..................2");
    // The total counts "." and ".." with the sizes the file system gives directories.
    struct stat here {}, parent {};
    ASSERT_EQ(stat(fx.start().c_str(), &here), 0);
    ASSERT_EQ(stat(fx.start().parent_path().c_str(), &parent), 0);
    const std::string total_text = grouped(here.st_size + parent.st_size + 1234 + 5);
    EXPECT_EQ(trimmed(text[8]), "TotalSize:   " + std::string(19 - total_text.size(), '.') + total_text);
    EXPECT_EQ(trimmed(text[9]), "");
    EXPECT_EQ(text[48].substr(0, 37), "[Status: DONE; LastKeyMouseInput: \"\";");
    EXPECT_EQ(position_of(text[48]), "Offset: 011%; Line: 1]");
    EXPECT_EQ(text[48].size(), 186u);
    // Cursor line 0 on 3, other rows 3 on 0, status row 9 on 0.
    std::string inverse_row;
    for (int i = 0; i < 186; ++i) inverse_row += "03";
    EXPECT_EQ(colours[0], inverse_row);
    EXPECT_EQ(colours[1].substr(0, 4), "3030");
    EXPECT_EQ(colours[48].substr(0, 4), "9090");
    // After DONE: the program's colour scheme.
    const std::vector<std::string> scheme = {"000000", "944000", "015050", "009E9E",
                                             "6E0219", "21637A", "A85400", "A8A8A8",
                                             "3E3E3E", "5454FC", "2D7C7C", "54FCFC",
                                             "9A2E45", "4D8FA6", "DE8A00", "FCFCFC"};
    EXPECT_EQ(std::vector<std::string>(lines.end() - 16, lines.end()), scheme);
}

TEST(StartUp, ResizeWaitTitlesAndTheKeyThatEndsIt) {
    Fixture fx;  // no configuration: grow animation and resize wait
    const HeadlessResult r = fx.run(
        "wait 4\ntitle\ndump\nresize 100 30\nwait 0.2\ndump\ntap Enter\nwait 1\ntitle\ndump\n");
    const std::vector<std::string> lines = r.lines();
    const std::string start = shown_path(fx.start());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Brimlow, 186x49, revision 7+++; Current Directory: " + start +
                            "; Invoking Directory: " + shown_path(fx.home()));
    const std::vector<Frame> big = r.frames(49);
    ASSERT_GE(big.size(), 2u);
    auto prompt_in = [](const Frame& f) {
        for (const std::string& row : f)
            if (row.find("You can resize") != std::string::npos) return trimmed(row).substr(8);
        return std::string();
    };
    EXPECT_EQ(prompt_in(big[0]),
              " You can resize the window (_ResizeWidth\\_FontWidth=186 x "
              "_ResizeHeight\\_FontHeight=49), waiting for a KeyPress/WheelTurn/TwoFingersOnPad...");
    EXPECT_NE(prompt_in(big[1]).find("=100 x _ResizeHeight\\_FontHeight=30)"), std::string::npos);
    EXPECT_EQ(lines[lines.size() - 32], "Brimlow, 100x30, revision 7+++; Directory: " + start);
    const Frame small = r.frames(30).back();
    EXPECT_EQ(small[0].size(), 100u);
    EXPECT_EQ(small[29].substr(0, 15), "[Status: DONE; ");
}

TEST(StartUp, TheKeyThatEndsTheResizeWaitChoosesTheFont) {
    Fixture fx;
    const fs::path shot = fx.home().parent_path() / "t.ppm";
    const HeadlessResult r = fx.run("wait 4\ntap t\nwait 1\nscreenshot " + shot.string() + "\n");
    EXPECT_EQ(r.status, 0);
    // "t" picks the 32-pixel font: 16 x 32 cells; the screen keeps 186 x 49 cells.
    EXPECT_EQ(picture_size(shot), std::make_pair(186 * 16, 49 * 32));
}

}  // namespace
}  // namespace brimlow::testing
