// The tool ribbon's text and the right-side panel's box, opened and closed, read back cell by
// cell from a text screen.
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/null_backend.h"
#include "screen/panel.h"
#include "screen/ribbon.h"
#include "tests/joined.h"

namespace brimlow {
namespace {

const std::string kShade = "\xB0\xB0\xB0";

class Surfaces : public ::testing::Test {
  protected:
    Surfaces() : con(backend) {
        con.ControlCharacters(false);
        size(100, 48);
    }
    void size(int64_t columns, int64_t rows) {
        con.NewScreen(columns, rows + 1);
        s.XDIMCOL = columns;
        s.YDIMROW = rows;
        s.FILECOUNT = rows;
        s.FILEARRAY.assign(static_cast<size_t>(rows), std::string(columns, 'x'));
    }
    std::string bytes(int64_t row, int64_t from, int64_t n) {
        return con.screen().row_bytes(row).substr(from - 1, n);
    }
    int fg(int64_t row, int64_t column) { return con.screen().cell(row, column).fg; }
    int bg(int64_t row, int64_t column) { return con.screen().cell(row, column).bg; }
    console::NullBackend backend;
    console::Console con;
    State s;
};

TEST_F(Surfaces, RibbonRowsAtFortyEightRowsAndBelowTwentyNine) {
    const std::string text = ribbon_text(48);
    ASSERT_EQ(text.size(), 144u);
    auto row = [&](int r) { return text.substr(static_cast<size_t>(3 * r - 3), 3); };
    const char* expected[49] = {nullptr, "[T]", "[O]", "[P]", "",    "[P]", "[G]", "[U]", "[P]", "",
                                "[U]",   "[P]", "",    "[1]", "[2]", "[3]", "[4]", "",    "[E]"};
    for (int r = 1; r <= 18; ++r) EXPECT_EQ(row(r), *expected[r] ? expected[r] : kShade) << r;
    for (int r = 19; r <= 37; ++r) EXPECT_EQ(row(r), kShade) << r;
    const char* lower[] = {"[D]", "[N]", "", "[P]", "[G]", "[D]", "[N]", "", "[E]", "[N]", "[D]"};
    for (int r = 38; r <= 48; ++r) EXPECT_EQ(row(r), *lower[r - 38] ? lower[r - 38] : kShade) << r;

    // Fewer than 29 rows: the 29 labelled rows, no gap; the lower labels' rows overlap.
    EXPECT_EQ(ribbon_text(29), ribbon_text(20));
    EXPECT_EQ(ribbon_text(20).size(), 87u);
    const auto labels = ribbon_labels(20);
    EXPECT_EQ(labels[8].first_row, 10);  // down: rows 10-11, as up
    EXPECT_EQ(labels[2].first_row, 10);

    // Drawn: rows 1..YDIMROW of columns XDIMCOL - 2 .. XDIMCOL in 9 on 0; a lit label in 7.
    size(100, 20);
    draw_ribbon(s, con);
    EXPECT_EQ(bytes(1, 98, 3), "[T]");
    EXPECT_EQ(bytes(20, 98, 3), "[N]");  // lower labels right after [E], no gap
    EXPECT_EQ(bytes(21, 98, 3), "   ");  // the status row stays
    EXPECT_EQ(fg(1, 98), 9);
    EXPECT_EQ(bg(1, 100), 0);
    light_ribbon_label(s, con, labels[8]);
    EXPECT_EQ(bytes(10, 98, 3), "[D]");
    EXPECT_EQ(bytes(11, 98, 3), "[N]");
    EXPECT_EQ(fg(10, 99), 7);
}

TEST_F(Surfaces, PanelBoxButtonsAndLabels) {
    s.XDIMCOL = 55;
    DRAWBOXCAPTION(s, con, PANEL_COLOUR, 1, 56, 49, 100, PANEL_CAPTION);
    EXPECT_EQ(bytes(1, 56, 41), "\xDA\xC4[ Rightside Panel, use MouseButton 1 ]\xC4");
    EXPECT_EQ(bytes(49, 56, 1), "\xC0");
    EXPECT_EQ(bytes(49, 100, 1), "\xD9");
    // Buttons from column 58 to 98, labels from column 60 of their middle rows.
    struct Label {
        int64_t row;
        const char* text;
    };
    for (const Label& l : {Label{4, "Top - Ctrl+Home"}, Label{7, "PgUp"}, Label{10, "Up"},
                           Label{14, "F1 - Sort by FileType i.e. Column #1"},
                           Label{29, "DoubleTap LShift - toggle mode"},
                           Label{32, "Alt+X or Alt+Q - quit to the system"}, Label{41, "Dn"},
                           Label{44, "PgDn"}, Label{47, "End - Ctrl+End"}}) {
        EXPECT_EQ(bytes(l.row, 60, static_cast<int64_t>(std::string(l.text).size())), l.text);
        EXPECT_EQ(fg(l.row, 60), 0);
        EXPECT_EQ(bytes(l.row - 1, 58, 1), "\xDA");
        EXPECT_EQ(bytes(l.row + 1, 98, 1), "\xD9");
    }
    EXPECT_EQ(bytes(12, 57, 43), std::string(43, ' '));  // between the first two groups
    EXPECT_EQ(bytes(39, 57, 43), std::string(43, ' '));  // above the bottom group (40-48)
    EXPECT_EQ(bg(30, 70), PANEL_COLOUR);

    // No caption: the top edge unbroken.
    DRAWBOXCAPTION(s, con, PANEL_COLOUR, 1, 56, 49, 100, "");
    EXPECT_EQ(bytes(1, 56, 45), testing::joined("\xDA", std::string(43, '\xC4'), "\xBF"));
}

TEST_F(Surfaces, PanelOpensLeavingFiftyFiveColumnsAndClosesWithTheStatusRow) {
    s.SHOWRIGHTSIDEPANEL = 1;
    serve_panel_request(s, con);
    EXPECT_EQ(s.XDIMCOL, 55);
    EXPECT_EQ(s.RIGHTSIDEPANELFLAG, -1);
    EXPECT_EQ(s.RIBBONFLAG, 1);
    EXPECT_EQ(s.SHOWRIGHTSIDEPANEL, 0);
    EXPECT_EQ(bytes(1, 56, 2), "\xDA\xC4");
    EXPECT_EQ(bytes(5, 1, 55), std::string(55, 'x'));  // the list redrawn 55 columns wide
    EXPECT_EQ(s.FILEARRAYWINDOW[4].size(), 55u);

    s.SHOWRIGHTSIDEPANEL = -1;
    serve_panel_request(s, con);
    EXPECT_EQ(s.XDIMCOL, 100);
    EXPECT_EQ(s.RIGHTSIDEPANELFLAG, 0);
    EXPECT_EQ(s.RIBBONFLAG, 0);
    EXPECT_EQ(bytes(5, 1, 100), std::string(100, 'x'));
    EXPECT_EQ(bytes(49, 1, 100), "[Status: DONE;" + std::string(85, ' ') + "]");
    EXPECT_EQ(fg(49, 100), 9);

    // A screen that would leave the list narrower than 20 columns keeps it as it is.
    size(64, 48);
    s.SHOWRIGHTSIDEPANEL = 1;
    serve_panel_request(s, con);
    EXPECT_EQ(s.XDIMCOL, 64);
    EXPECT_EQ(s.RIGHTSIDEPANELFLAG, 0);
    EXPECT_EQ(s.SHOWRIGHTSIDEPANEL, 0);
    size(65, 48);
    s.SHOWRIGHTSIDEPANEL = 1;
    serve_panel_request(s, con);
    EXPECT_EQ(s.XDIMCOL, 20);
}

}  // namespace
}  // namespace brimlow
