// The tool ribbon and the right-side panel through brimlow-headless scripts: the ribbon's rows
// and lit labels, its one armed flag, its labels doing what their keys do; the panel's
// buttons pressed, slid off and released, its quit and mode buttons, and closing it.
#include <gtest/gtest.h>

#include <sstream>

#include "cells.h"
#include "harness.h"

namespace brimlow::testing {
namespace {

constexpr const char* kReady = "wait 2\nmouse 30 10\nwait 0.1\n";
// A right-to-left drag that opens the panel (the list is then 55 columns wide).
constexpr const char* kOpenPanel =
    "mouse 90 20\npress 2\nwait 0.05\nmouse 40 20\nwait 0.05\nrelease 2\nwait 0.3\n";


bool ended(const HeadlessResult& r) {
    const std::vector<std::string> l = r.lines();
    return !l.empty() && l.back() == "exit";
}

// The 0-based row that shows the entry `name` at start-up.
int listed_row(const Fixture& fx, const std::string& name) { return row_of(fx, name, kReady); }

TEST(Ribbon, RowsLitLabelsAndLeaving) {
    Fixture fx;
    list_of(fx, 10);
    const std::vector<Frame> f =
        fx.run(std::string(kReady) +
               "mouse 99 20\nwait 0.1\ndump\ndump colors\nmouse 100 6\nwait 0.1\ndump colors\n"
               "mouse 50 6\nwait 0.1\ndump\ndump colors\n")
            .frames();
    ASSERT_EQ(f.size(), 5u);
    const char* upper[] = {"[T]", "[O]", "[P]", "",    "[P]", "[G]", "[U]", "[P]", "",
                           "[U]", "[P]", "",    "[1]", "[2]", "[3]", "[4]", "",    "[E]"};
    const char* lower[] = {"[D]", "[N]", "", "[P]", "[G]", "[D]", "[N]", "", "[E]", "[N]", "[D]"};
    for (int r = 1; r <= 48; ++r) {
        const char* want = r <= 18 ? upper[r - 1] : r >= 38 ? lower[r - 38] : "";
        EXPECT_EQ(cells(f[0][r - 1], 98, 3), *want ? want : "░░░") << r;
        EXPECT_EQ(colours_at(f[1][r - 1], 98), "90") << r;  // nothing lit on a filler row
    }
    for (int r = 1; r <= 48; ++r)  // page up (rows 5-8) lit
        EXPECT_EQ(colours_at(f[2][r - 1], 99), r >= 5 && r <= 8 ? "70" : "90") << r;
    // Leaving the three columns gives the list and the cursor line back in the same pass.
    for (int r = 1; r <= 48; ++r) EXPECT_EQ(cells(f[3][r - 1], 98, 3), "   ") << r;
    EXPECT_EQ(cursor_row(f[4]), 0);
}

TEST(Ribbon, FewerThanTwentyNineRowsOverlapAndTheFirstLabelFires) {
    Fixture fx;
    list_of(fx, 30, "\n100\n20\n");
    // Row 10 selects up (rows 10-11) and down (YDIMROW - 10 .. - 9): both lit, only up fires.
    const std::vector<Frame> f =
        fx.run(std::string(kReady) + down_to(4) + "mouse 99 10\nwait 0.1\ndump\ndump colors\n" +
               click(99, 10) + "dump\n")
            .frames(21);
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(cells(f[0][17], 98, 3), "[E]");
    EXPECT_EQ(cells(f[0][18], 98, 3), "[D]");  // the lower labels right after [E]
    EXPECT_EQ(cells(f[0][19], 98, 3), "[N]");
    EXPECT_EQ(cells(f[0][9], 98, 3), "[D]");  // down reprinted lit over up
    EXPECT_EQ(colours_at(f[1][9], 98), "70");
    EXPECT_EQ(colours_at(f[1][10], 98), "70");
    EXPECT_EQ(line_of(f[2][20]), 4);  // from line 5, one line up
}

TEST(Ribbon, EnterLabelEntersAsTheEnterKeyAndFiresWhereTheButtonComesUp) {
    Fixture fx;
    list_of(fx, 5);
    fx.file("sub/inner.txt", 3);
    const int sub = listed_row(fx, "sub");
    ASSERT_GE(sub, 0);
    const std::string want =
        "Brimlow, 100x48, revision 7+++; Directory: " + shown_path(fx.start()) + "sub/";
    const std::string to_sub = std::string(kReady) + down_to(sub);
    struct Case {
        const char* name;
        std::string script;
        const char* trigger;
    };
    for (const Case& c :
         {Case{"Enter key", to_sub + "tap Enter\n", "Enter released"},
          Case{"[E] clicked", to_sub + "mouse 99 18\nwait 0.1\n" + click(99, 18), "Enter released"},
          Case{"pressed on [T], released on [E]",
               to_sub +
                   "mouse 99 2\nwait 0.1\npress 1\nwait 0.05\nmouse 99 18\nwait 0.05\nrelease 1\n",
               "Enter released"},
          Case{"middle button released anywhere",
               to_sub + "mouse 10 40\npress 3\nwait 1\ntitle\nrelease 3\n", "Button3 released"}}) {
        const HeadlessResult r = fx.run(c.script + "wait 1\ndump\ntitle\n");
        ASSERT_FALSE(r.lines().empty()) << c.name;
        EXPECT_EQ(r.lines().back(), want) << c.name;
        EXPECT_NE(r.frames().back()[48].find(std::string("LastKeyMouseInput: ") + c.trigger + ";"),
                  std::string::npos)
            << c.name;
        if (c.trigger == std::string("Button3 released")) {  // pressing alone entered nothing
            EXPECT_EQ(r.lines().front(),
                      "Brimlow, 100x49, revision 7+++; Directory: " + shown_path(fx.start()));
        }
    }
}

TEST(Ribbon, OneArmedFlagForAllLabelsClearedOnlyWhenALabelFires) {
    Fixture fx;
    list_of(fx, 60);
    const std::string script =
        std::string(kReady) + down_to(4) +
        // Pressed on [U][P], released over [D][N]: only down fires.
        "mouse 99 10\nwait 0.1\npress 1\nwait 0.05\nmouse 99 38\nwait 0.05\nrelease 1\nwait 0.4\n"
        "dump\n"
        // Pressed on [D][N], released outside the ribbon: nothing, the ribbon stays armed.
        "mouse 99 38\nwait 0.1\npress 1\nwait 0.05\nmouse 50 38\nrelease 1\nwait 0.4\ndump\n"
        // Back over a label with the button up: it fires at once, and only once.
        "mouse 99 39\nwait 0.2\ndump\nmouse 99 38\nwait 0.2\ndump\n";
    const std::vector<Frame> f = fx.run(script).frames();
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(line_of(f[0][48]), 6);
    EXPECT_EQ(line_of(f[1][48]), 6);
    EXPECT_EQ(line_of(f[2][48]), 7);
    EXPECT_EQ(line_of(f[3][48]), 7);
}

TEST(Panel, PressSlideAndReleaseFiresTheButtonUnderThePointer) {
    Fixture fx;
    list_of(fx, 200);  // 207 lines
    const std::string script = std::string(kReady) + "tap PgDn\ntap PgDn\n" + kOpenPanel +
                               "mouse 70 44\nwait 0.1\npress 1\nwait 0.1\ndump colors\n"
                               "mouse 70 7\nwait 0.1\ndump\ndump colors\nrelease 1\nwait 0.3\n"
                               "dump\ndump colors\n";
    const std::vector<Frame> f = fx.run(script).frames();
    ASSERT_EQ(f.size(), 5u);
    // PgDn (rows 43-45, columns 58-98) pressed in: its top-left corner dark, its label lit.
    EXPECT_EQ(colours_at(f[0][42], 58), "05");
    EXPECT_EQ(colours_at(f[0][44], 98), "75");
    EXPECT_EQ(colours_at(f[0][43], 60), "75");
    // Slid to PgUp: PgDn raised again with a plain label, PgUp pressed and lit.
    EXPECT_EQ(cells(f[1][43], 60, 4), "PgDn");
    EXPECT_EQ(colours_at(f[2][42], 58), "75");
    EXPECT_EQ(colours_at(f[2][43], 60), "05");
    EXPECT_EQ(colours_at(f[2][5], 58), "05");
    EXPECT_EQ(colours_at(f[2][6], 60), "75");
    // Released over PgUp: one page up, raised again.
    EXPECT_EQ(line_of(f[3][48]), 49);
    EXPECT_EQ(colours_at(f[4][5], 58), "75");
}

TEST(Panel, LeftDoubleClickWaitsUntilThePanelIsClosed) {
    Fixture fx;
    list_of(fx, 200);
    // Two quick clicks on a blank part of the panel raise no page up while it is shown; the
    // pair fires in the first pass after the panel is closed. Two quick clicks on a button
    // fire it twice and spend the pair.
    auto pair = [](int row) {
        return "mouse 70 " + std::to_string(row) +
               "\nwait 0.1\npress 1\nwait 0.02\nrelease 1\nwait 0.1\npress 1\nwait 0.02\n"
               "release 1\nwait 0.2\n";
    };
    const std::string close =
        "mouse 20 20\npress 2\nwait 0.05\nmouse 40 20\nwait 0.05\nrelease 2\nwait 0.3\n";
    const std::vector<Frame> f =
        fx.run(std::string(kReady) + "tap PgDn\n" + kOpenPanel + pair(36) + "dump\n" + close +
               "dump\ntap PgDn\n" + kOpenPanel + pair(41) + close + "dump\n")
            .frames();
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(line_of(f[0][48]), 49);
    EXPECT_EQ(line_of(f[1][48]), 1);
    EXPECT_NE(f[1][48].find("LastKeyMouseInput: Double_LeftClick;"), std::string::npos);
    EXPECT_EQ(line_of(f[2][48]), 51);  // Dn twice, no page up
}

TEST(Panel, QuitAndModeButtonsAndClosingGivesTheColumnsBack) {
    Fixture fx;
    list_of(fx, 20);
    const HeadlessResult r = fx.run(std::string(kReady) + kOpenPanel + click(70, 29) +
                                    "wait 1.5\ndump\n" + click(70, 29) + "wait 1.5\ndump\n" +
                                    "mouse 20 20\npress 2\nwait 0.05\nmouse 40 20\nwait 0.05\n"
                                    "release 2\nwait 0.3\ndump\n" +
                                    kOpenPanel +
                                    "mouse 70 32\npress 1\nwait 0.05\nrelease 1\n"
                                    "wait 0.2\ndump\nwait 1\n");
    const std::vector<Frame> f = r.frames();
    ASSERT_EQ(f.size(), 4u);
    // The mode button: TreeFILE, then back to Directory, as double taps of left Shift do.
    EXPECT_EQ(cells(f[0][0], 1, 26), "000,000,000,000,001  [B]  ");
    EXPECT_EQ(cells(f[0][0], 52, 4), "/tmp");
    EXPECT_TRUE(f[1][0].rfind(" DIRECTORY", 0) == 0 || f[1][0].rfind(" FILE.....", 0) == 0);
    // Closed: 100 columns again, the status row repainted over the panel's bottom edge.
    EXPECT_EQ(f[2][0].find("┌"), std::string::npos);
    EXPECT_EQ(f[2][48].substr(0, 14), "[Status: DONE;");
    EXPECT_EQ(cells(f[2][48], 100, 1), "]");
    EXPECT_EQ(f[2][48].find("┘"), std::string::npos);
    EXPECT_EQ(position_of(f[2][48]), "Offset: 004%; Line: 01]");
    // The quit button: "Terminating..." and the end.
    EXPECT_EQ(f[3][48].find("[Status: BUSY; LastKeyMouseInput: Terminating...;"), 0u);
    EXPECT_TRUE(ended(r));
}

}  // namespace
}  // namespace brimlow::testing
