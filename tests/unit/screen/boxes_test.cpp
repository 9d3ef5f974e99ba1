// Frames and boxes drawn into a text screen, read back cell by cell.
#include <gtest/gtest.h>

#include "console/console.h"
#include "console/null_backend.h"
#include "screen/boxes.h"

namespace brimlow {
namespace {

class Boxes : public ::testing::Test {
protected:
    Boxes() : con(backend) {
        con.ControlCharacters(false);
        con.NewScreen(100, 49);
        s.XDIMCOL = 100;
        s.YDIMROW = 48;
    }
    // The bytes of a row from column `from` on, `n` of them.
    std::string bytes(int64_t row, int64_t from, int64_t n) {
        return con.screen().row_bytes(row).substr(from - 1, n);
    }
    // Foreground colours of a row's cells from `from` on, as hex digits.
    std::string fgs(int64_t row, int64_t from, int64_t n) {
        std::string out;
        for (int64_t c = from; c < from + n; ++c) out += "0123456789ABCDEF"[con.screen().cell(row, c).fg];
        return out;
    }
    console::NullBackend backend;
    console::Console con;
    State s;
};

TEST_F(Boxes, RaisedAndPressedButtonsSwapTheirEdgeColours) {
    DRAWBUTTONHI(s, con, 5, 3, 50, 5, 90);
    EXPECT_EQ(bytes(3, 50, 41), "\xDA" + std::string(39, '\xC4') + "\xBF");
    EXPECT_EQ(bytes(4, 50, 41), "\xB3" + std::string(39, ' ') + "\xB3");
    EXPECT_EQ(bytes(5, 50, 41), "\xC0" + std::string(39, '\xC4') + "\xD9");
    EXPECT_EQ(fgs(3, 50, 41), std::string(40, '7') + "0");
    EXPECT_EQ(fgs(4, 50, 41), std::string(40, '7') + "0");
    EXPECT_EQ(fgs(5, 50, 41), "7" + std::string(40, '0'));
    EXPECT_EQ(con.screen().cell(4, 70).bg, 5);
    EXPECT_EQ(con.screen().cell(4, 91).bg, 0);  // nothing outside the frame

    DRAWBUTTONLO(s, con, 5, 3, 50, 5, 90);
    EXPECT_EQ(fgs(3, 50, 41), std::string(40, '0') + "7");
    EXPECT_EQ(fgs(5, 50, 41), "0" + std::string(40, '7'));

    // Two rows high: the top and bottom edges only.
    DRAWBUTTONHI(s, con, 2, 10, 1, 11, 4);
    EXPECT_EQ(bytes(10, 1, 4), "\xDA\xC4\xC4\xBF");
    EXPECT_EQ(bytes(11, 1, 4), "\xC0\xC4\xC4\xD9");
}

TEST_F(Boxes, InformationBoxWithItsShadowOverTheListRows) {
    s.FILECOUNT = 48;
    s.FILEARRAYWINDOW.assign(48, std::string(100, 'x'));
    for (auto& row : s.FILEARRAYWINDOW) row[65] = 'y';  // column 66 of every row
    DRAWBOXSHADOWINFO(s, con, 2, 3, 3, 46, 65, "Title");
    EXPECT_EQ(bytes(3, 3, 12), "\xDA\xC4[ Title ]\xC4");
    EXPECT_EQ(bytes(4, 3, 3), "\xB3\xDA\xC4");                   // inner frame from row 4
    EXPECT_EQ(bytes(45, 3, 3), "\xB3\xC0\xC4");                  // to row 45
    EXPECT_EQ(bytes(5, 4, 3), "\xB3  ");
    EXPECT_EQ(fgs(4, 4, 1), "0");                                // sunken: dark top left
    EXPECT_EQ(fgs(45, 64, 1), "7");                              // light bottom right
    // The shadow: column 66 of rows 4-47 and row 47 from column 4, list text in 8 on 0.
    EXPECT_EQ(bytes(4, 66, 1), "y");
    EXPECT_EQ(fgs(47, 4, 63), std::string(63, '8'));
    EXPECT_EQ(fgs(3, 66, 1), "7");                               // row 3 has no shadow
    EXPECT_EQ(fgs(48, 4, 1), "7");
}

TEST_F(Boxes, FramesAreCutAtTheScreensEdgeAndNeverScroll) {
    con.NewScreen(30, 6);
    con.Print("first row");
    DRAWBUTTONHI(s, con, 4, 2, 20, 6, 40);
    EXPECT_EQ(con.screen().row_text(1).substr(0, 9), "first row");  // nothing scrolled
    // Corner then edge, built by insert: GCC 12 misreads `"\xDA" + std::string(...)` at -O3 as
    // an overlapping copy (a false -Wrestrict).
    EXPECT_EQ(bytes(2, 20, 11), std::string(10, '\xC4').insert(0, 1, '\xDA'));
    EXPECT_EQ(bytes(6, 20, 11), std::string(10, '\xC4').insert(0, 1, '\xC0'));
}

}  // namespace
}  // namespace brimlow
