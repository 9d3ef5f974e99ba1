// The view's steps at the edges of the list: the invariants after every step, from every
// place, and what each step does where it must stop.
#include "state/view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace brimlow {
namespace {

std::string describe(const View& v) {
    return "rows " + std::to_string(v.YDIMROW) + ", lines " + std::to_string(v.FILECOUNT) +
           ", line " + std::to_string(v.CURRENTLINE) + ", row " + std::to_string(v.CRY) +
           ", old row " + std::to_string(v.CRYOLD) + ", first " +
           std::to_string(v.FILE_FRAME_Y);
}

void expect_invariants(const View& v, const std::string& how) {
    const std::string where = how + ": " + describe(v);
    EXPECT_EQ(v.FILE_FRAME_X, 1) << where;
    EXPECT_GE(v.FILE_FRAME_Y, 1) << where;
    if (v.FILECOUNT >= v.YDIMROW)
        EXPECT_LE(v.FILE_FRAME_Y, v.FILECOUNT - v.YDIMROW + 1) << where;  // the window is full
    else
        EXPECT_EQ(v.FILE_FRAME_Y, 1) << where;
    EXPECT_GE(v.CRY, 1) << where;
    EXPECT_LE(v.CRY, std::max<int64_t>(1, std::min(v.YDIMROW, v.FILECOUNT))) << where;
    if (v.FILECOUNT > 0)
        EXPECT_EQ(v.CURRENTLINE, v.FILE_FRAME_Y + v.CRY - 1) << where;
    else
        EXPECT_EQ(v.CURRENTLINE, 1) << where;
}

struct Step {
    const char* name;
    std::function<void(View&)> run;
};

const std::vector<Step>& steps() {
    static const std::vector<Step> all = {
        {"line up", [](View& v) { v.line_up(); }},
        {"line down", [](View& v) { v.line_down(); }},
        {"page up", [](View& v) { v.page_up(); }},
        {"page down", [](View& v) { v.page_down(); }},
        {"top", [](View& v) { v.top(); }},
        {"end", [](View& v) { v.end(); }},
        {"line benchmark", [](View& v) { v.scroll_under_cursor(); }},
        {"click on row 1", [](View& v) { v.point(1, 5); }},
        {"click on row 3", [](View& v) { v.point(3, 5); }},
        {"click on the last row", [](View& v) { v.point(v.YDIMROW, 5); }},
        {"old row taken", [](View& v) { v.take_old_row(); }},
    };
    return all;
}

// Empty list, one line, a page, a page plus one, many pages; and a window of one row.
struct Shape {
    int64_t rows, lines;
};
constexpr Shape kShapes[] = {{5, 0}, {5, 1}, {5, 5}, {5, 6}, {5, 23}, {1, 0}, {1, 1}, {1, 4}};

TEST(View, EveryStepKeepsTheInvariantsFromEveryPlace) {
    for (const Shape& shape : kShapes) {
        // Every pair of steps from the first line: each place a step reaches is a start.
        for (const Step& first : steps()) {
            for (const Step& second : steps()) {
                View v;
                v.YDIMROW = shape.rows;
                v.FILECOUNT = shape.lines;
                v.reset();
                expect_invariants(v, "reset");
                first.run(v);
                expect_invariants(v, first.name);
                for (int repeat = 0; repeat < 8; ++repeat) {
                    second.run(v);
                    expect_invariants(v, std::string(first.name) + ", then " + second.name);
                }
            }
        }
    }
}

TEST(View, StepsStopAtTheEdgesAndSayWhenTheWindowScrolls) {
    View v;
    v.YDIMROW = 5;
    v.FILECOUNT = 12;
    v.reset();
    EXPECT_TRUE(v.line_up());  // on the first row: drawn again, nothing moves
    EXPECT_EQ(v.CURRENTLINE, 1);
    EXPECT_FALSE(v.line_down());  // within the window
    EXPECT_EQ(v.CRY, 2);
    EXPECT_FALSE(v.page_up());  // the window shows the first page already
    EXPECT_TRUE(v.page_down());
    EXPECT_EQ(v.FILE_FRAME_Y, 6);
    EXPECT_EQ(v.CURRENTLINE, 7);
    EXPECT_FALSE(v.page_down());  // a second page down would leave the window short
    EXPECT_FALSE(v.can_page_down());
    EXPECT_TRUE(v.end());
    EXPECT_EQ(v.CURRENTLINE, 12);
    EXPECT_EQ(v.CRY, 5);
    EXPECT_EQ(v.FILE_FRAME_Y, 8);
    EXPECT_TRUE(v.line_down());  // the last line: drawn again, nothing moves
    EXPECT_EQ(v.CURRENTLINE, 12);
    EXPECT_EQ(v.FILE_FRAME_Y, 8);
    EXPECT_FALSE(v.scroll_under_cursor());
    EXPECT_TRUE(v.top());
    EXPECT_TRUE(v.scroll_under_cursor());  // the window under a cursor line that keeps its row
    EXPECT_EQ(v.FILE_FRAME_Y, 2);
    EXPECT_EQ(v.CRY, 1);
    EXPECT_EQ(v.CURRENTLINE, 2);
}

TEST(View, AClickMovesTheCursorLineWithinTheWindowOnly) {
    View v;
    v.YDIMROW = 5;
    v.FILECOUNT = 3;
    v.reset();
    EXPECT_EQ(v.point(3, 7), 1);  // the row left, to be drawn again
    EXPECT_EQ(v.CRY, 3);
    EXPECT_EQ(v.CRX, 7);
    EXPECT_EQ(v.CURRENTLINE, 3);
    EXPECT_EQ(v.CRYOLD, 3);
    EXPECT_EQ(v.point(4, 2), 0);  // below the list: refused, only the old row taken
    EXPECT_EQ(v.CRY, 3);
    EXPECT_EQ(v.take_old_row(), 0);
}

TEST(View, AResizeThenAResetKeepsTheInvariants) {
    View v;
    v.YDIMROW = 10;
    v.FILECOUNT = 40;
    v.reset();
    v.end();
    // The window shrinks to 4 rows and grows to 30: the next list in view starts over.
    for (int64_t rows : {4, 30, 1}) {
        v.YDIMROW = rows;
        v.reset();
        expect_invariants(v, "resize to " + std::to_string(rows));
        for (const Step& step : steps()) {
            step.run(v);
            expect_invariants(v, std::string("resize, then ") + step.name);
        }
    }
}

}  // namespace
}  // namespace brimlow
