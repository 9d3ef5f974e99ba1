// The mouse through brimlow-headless scripts: click positioning and dragging of the cursor
// line, double clicks, the left button's hold, bursts with the left modifiers, the wheel, and
// the right button's drag gestures.
#include <gtest/gtest.h>

#include <sstream>

#include "cells.h"
#include "harness.h"

namespace brimlow::testing {
namespace {

// After start-up the pointer leaves the tool ribbon, where start-up put it.
constexpr const char* kReady = "wait 2\nmouse 30 10\nwait 0.1\n";


// Two clicks of `button` whose presses lie `apart` seconds apart, at the pointer's cell.
std::string two_clicks(int button, double apart) {
    std::ostringstream s;
    s << "press " << button << "\nwait 0.02\nrelease " << button << "\nwait " << apart - 0.02
      << "\npress " << button << "\nwait 0.02\nrelease " << button << "\nwait 0.4\n";
    return s.str();
}

// A right-button drag from one cell to another through a middle cell, released `seconds`
// after the press.
std::string drag(int x0, int y0, int x1, int y1, double seconds = 0.15) {
    std::ostringstream s;
    s << "mouse " << x0 << " " << y0 << "\npress 2\nwait " << seconds / 3 << "\nmouse "
      << (x0 + x1) / 2 << " " << (y0 + y1) / 2 << "\nwait " << seconds / 3 << "\nmouse " << x1
      << " " << y1 << "\nwait " << seconds / 3 << "\nrelease 2\nwait 0.4\n";
    return s.str();
}

bool ended(const HeadlessResult& r) {
    const std::vector<std::string> l = r.lines();
    return !l.empty() && l.back() == "exit";
}

const std::string& status(const Frame& f) {
    return f[48];
}

TEST(Pointer, ClickPlacesAndDragsTheCursorLine) {
    Fixture fx;
    list_of(fx, 120);  // 127 lines
    std::string script = std::string(kReady) + click(30, 10) + "dump\ndump colors\n";
    script += "mouse 30 12\npress 1\nwait 0.05\n";
    for (int row = 13; row <= 20; ++row)
        script += "mouse 30 " + std::to_string(row) + "\nwait 0.02\n";
    script += "dump colors\nrelease 1\nwait 0.4\ndump\n";
    script += "tap PgDn\n" + click(40, 3) + "dump\n" + click(40, 49) + "dump\n";
    const std::vector<Frame> f = fx.run(script).frames();
    ASSERT_EQ(f.size(), 6u);
    EXPECT_EQ(line_of(status(f[0])), 10);
    EXPECT_EQ(cursor_row(f[1]), 9);
    EXPECT_EQ(cursor_row(f[2]), 19);  // the line follows the held button
    EXPECT_EQ(line_of(status(f[3])), 20);
    EXPECT_EQ(line_of(status(f[4])), 51);  // after PgDn the window starts at line 49
    EXPECT_EQ(line_of(status(f[5])), 51);  // a click on the status row does nothing

    // Below the last entry of a short list, nothing moves; on it, the line goes there.
    Fixture short_list;
    list_of(short_list, 3);  // 10 lines
    const std::vector<Frame> g =
        short_list.run(std::string(kReady) + click(30, 30) + "dump\n" + click(30, 10) + "dump\n")
            .frames();
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(line_of(status(g[0])), 1);
    EXPECT_EQ(line_of(status(g[1])), 10);
}

TEST(Pointer, DoubleClicksPageUpLeftAndDownRight) {
    Fixture fx;
    list_of(fx, 200);  // 207 lines
    const std::string script = std::string(kReady) + "tap PgDn\nmouse 30 5\n" +
                               two_clicks(1, 0.32) + "dump\ntap PgDn\n" + two_clicks(1, 0.34) +
                               "dump\n" + two_clicks(2, 0.32) + "dump\n" + two_clicks(2, 0.34) +
                               "dump\n";
    const std::vector<Frame> f = fx.run(script).frames();
    ASSERT_EQ(f.size(), 4u);
    // The first click puts the line on row 5 (line 53), the double click pages up.
    EXPECT_EQ(line_of(status(f[0])), 5);
    EXPECT_NE(status(f[0]).find("LastKeyMouseInput: Double_LeftClick;"), std::string::npos);
    // 0.34 seconds apart: positioning only.
    EXPECT_EQ(line_of(status(f[1])), 53);
    // Right clicks do not position; the pair pages down.
    EXPECT_EQ(line_of(status(f[2])), 101);
    EXPECT_NE(status(f[2]).find("LastKeyMouseInput: Double_RightClick;"), std::string::npos);
    EXPECT_EQ(line_of(status(f[3])), 101);
}

TEST(Pointer, LeftButtonHeldStillOverFourSecondsEndsTheProgram) {
    struct Case {
        const char* name;
        std::string script;
        bool ends;
    };
    for (const Case& c :
         {Case{"3.9 s", "press 1\nwait 3.9\nrelease 1\nwait 0.6\ndump\n", false},
          Case{"4.2 s", "press 1\nwait 4.2\ndump\nwait 1\n", true},
          Case{"moved a cell", "press 1\nwait 1\nmouse 31 10\nwait 4\nrelease 1\nwait 0.6\ndump\n",
               false},
          Case{"left Alt touched",
               "down LAlt\npress 1\nwait 0.3\nup LAlt\nwait 4.5\nrelease 1\nwait 0.6\ndump\n",
               false}}) {
        Fixture fx;
        list_of(fx, 10);
        const HeadlessResult r = fx.run(std::string(kReady) + c.script);
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(ended(r), c.ends) << c.name;
        const std::vector<Frame> f = r.frames();
        ASSERT_EQ(f.size(), 1u) << c.name;
        EXPECT_EQ(status(f[0]).find("[Status: BUSY; LastKeyMouseInput: Terminating...;") == 0,
                  c.ends)
            << c.name << ": " << status(f[0]);
    }
}

TEST(Pointer, BurstsWithLeftShiftAndLeftCtrl) {
    Fixture fx;
    list_of(fx, 300);  // 307 lines; the last full page starts at line 241
    const std::string script =
        std::string(kReady) + click(30, 40) +
        "down LShift\npress 1\nwait 0.02\nrelease 1\nup LShift\nwait 0.5\ndump\n"  // some lines up
        "down LShift\npress 1\nwait 1\nrelease 1\nup LShift\nwait 0.5\ndump\n"     // to line 1
        "down LCtrl\npress 2\nwait 0.2\nrelease 2\nup LCtrl\nwait 0.5\ndump\n"     // pages down
        "down LShift\ndown LCtrl\npress 1\nwait 0.02\nrelease 1\nup LCtrl\nup LShift\nwait 0.5\n"
        "dump\ndump colors\n"  // top
        "down LShift\ndown LCtrl\npress 2\nwait 0.02\nrelease 2\nup LCtrl\nup LShift\nwait 0.5\n"
        "dump\ndump colors\n";  // end
    const std::vector<Frame> f = fx.run(script).frames();
    ASSERT_EQ(f.size(), 7u);
    const long after_short = line_of(status(f[0]));
    EXPECT_LT(after_short, 36);  // one line per pass: about ten passes in 0.02 s
    EXPECT_GT(after_short, 1);
    EXPECT_EQ(line_of(status(f[1])), 1);
    EXPECT_EQ(line_of(status(f[2])), 241);  // page by page until less than a page is left
    EXPECT_EQ(line_of(status(f[3])), 1);
    EXPECT_EQ(cursor_row(f[4]), 0);
    EXPECT_EQ(line_of(status(f[5])), 307);
    EXPECT_EQ(cursor_row(f[6]), 47);
}

TEST(Pointer, WheelStepsLinesAndWithTheRightButtonPages) {
    Fixture fx;
    list_of(fx, 120);
    const std::string script =
        std::string(kReady) +
        "wheel 1\nwait 0.2\ndump\nwheel 3\nwait 0.2\ndump\nwheel -2\nwait 0.2\n"
        "dump\npress 2\nwait 0.05\nwheel 1\nwait 0.1\nrelease 2\nwait 0.4\n"
        "dump\npress 2\nwait 0.05\nwheel -1\nwait 0.1\nrelease 2\nwait 0.4\n"
        "dump\n";
    const std::vector<Frame> f = fx.run(script).frames();
    ASSERT_EQ(f.size(), 5u);
    EXPECT_EQ(line_of(status(f[0])), 2);
    EXPECT_EQ(line_of(status(f[1])), 5);
    EXPECT_EQ(line_of(status(f[2])), 3);
    EXPECT_EQ(line_of(status(f[3])), 51);
    EXPECT_NE(status(f[3]).find("LastKeyMouseInput: Clicked 'Button2' + WheelDn;"),
              std::string::npos);
    EXPECT_EQ(line_of(status(f[4])), 3);
    EXPECT_NE(status(f[4]).find("LastKeyMouseInput: Clicked 'Button2' + WheelUp;"),
              std::string::npos);
}

// Whether a frame shows the right-side panel (its top-left corner after 55 list columns).
bool panel_shown(const Frame& f) {
    return cells(f[0], 56, 3) == "┌─[" && cells(f[0], 100, 1) == "┐";
}

TEST(Pointer, SidewaysDragsWithinTwoSecondsOpenCloseAndQuit) {
    Fixture fx;
    list_of(fx, 60);
    // Hidden panel, 100 columns: 20 columns is nothing, 50 shows the panel; shown, the list
    // is 55 wide: 20 hides it; slower than 2 seconds nothing; 75 ends the program.
    const HeadlessResult r =
        fx.run(std::string(kReady) + drag(90, 20, 70, 20) + "dump\n" + drag(90, 20, 40, 20) +
               "dump\n" + drag(20, 20, 40, 20) + "dump\n" + drag(90, 20, 40, 20, 2.1) + "dump\n" +
               drag(90, 20, 15, 20) + "wait 1\n");
    const std::vector<Frame> f = r.frames();
    ASSERT_EQ(f.size(), 4u);
    EXPECT_FALSE(panel_shown(f[0]));
    EXPECT_TRUE(panel_shown(f[1]));
    EXPECT_EQ(cells(f[1][3], 60, 15), "Top - Ctrl+Home");
    EXPECT_FALSE(panel_shown(f[2]));
    EXPECT_FALSE(panel_shown(f[3]));
    EXPECT_TRUE(ended(r));

    // With the panel shown, 42 of 55 columns (at least 41.25) ends the program.
    Fixture shown;
    list_of(shown, 60);
    const HeadlessResult q = shown.run(std::string(kReady) + drag(90, 20, 40, 20) + "dump\n" +
                                       drag(10, 20, 52, 20) + "wait 1\n");
    ASSERT_EQ(q.frames().size(), 1u);
    EXPECT_TRUE(panel_shown(q.frames()[0]));
    EXPECT_TRUE(ended(q));

    // No panel with fewer than 48 list rows, nor where the list would be left narrower than
    // 20 columns.
    struct Screen {
        const char* config;
        size_t rows;  // with the status row
    };
    for (const Screen& screen : {Screen{"\n100\n47\n", 48}, Screen{"\n64\n48\n", 49}}) {
        Fixture small;
        list_of(small, 60, screen.config);
        const HeadlessResult s = small.run(std::string(kReady) + drag(60, 20, 40, 20) + "dump\n");
        const std::vector<Frame> g = s.frames(screen.rows);
        ASSERT_EQ(g.size(), 1u) << screen.config;
        EXPECT_EQ(g[0][0].find("┌─["), std::string::npos) << screen.config;
        EXPECT_FALSE(ended(s)) << screen.config;
    }
}

TEST(Pointer, VerticalDragsOfMoreThanFiveRowsPage) {
    Fixture fx;
    list_of(fx, 200);
    const std::vector<Frame> f =
        fx.run(std::string(kReady) + "tap PgDn\ntap PgDn\ndump\n" + drag(30, 10, 30, 16) +
               "dump\n" + drag(30, 10, 30, 15) + "dump\n" + drag(30, 16, 30, 10) + "dump\n" +
               drag(30, 16, 30, 10, 2.1) + "dump\n" + drag(30, 16, 30, 11) + "dump\n")
            .frames();
    ASSERT_EQ(f.size(), 6u);
    EXPECT_EQ(line_of(status(f[0])), 97);
    EXPECT_EQ(line_of(status(f[1])), 49);  // down the screen: page up
    EXPECT_EQ(line_of(status(f[2])), 49);  // six rows apart counting both ends: nothing
    EXPECT_EQ(line_of(status(f[3])), 97);  // up the screen: page down
    EXPECT_EQ(line_of(status(f[4])), 97);  // too slow
    EXPECT_EQ(line_of(status(f[5])), 97);  // five rows up: nothing
}

}  // namespace
}  // namespace brimlow::testing
