// What console-check shows: the 256 glyphs, the 16 palette colours and a status row. Kept in
// a header so the end-to-end tests can draw the same frame off screen and compare pixels.
//
// Layout (80 x 25 cells, 1-based):
//   row 1          the title bar, colour 15 on 1
//   rows 3-18      glyph table: byte 16*r + c at row 3 + r, column 3 + 2*c, in colour c on 0
//                  (colour 0 on 7 for c = 0)
//   row 20         two full blocks (219) per colour i at columns 3 + 3*i and 4 + 3*i, colour i
//                  on 0 (on 15 for i = 0)
//   row 21         two blanks per colour i at the same columns, background i
//   row 24         status: the last KeyHit event and the bytes of the last InKey text
#pragma once

#include <cstdint>
#include <string>

#include "console/console.h"

namespace check {

constexpr int64_t kColumns = 80;
constexpr int64_t kRows = 25;
constexpr int64_t kTableRow = 3, kTableColumn = 3;
constexpr int64_t kBlockRow = 20, kBlankRow = 21, kStripColumn = 3;
constexpr int64_t kStatusRow = 24;

inline int64_t strip_column(int colour) {
    return kStripColumn + 3 * colour;
}

inline void draw_static(console::Console& c) {
    c.Color(15, 1);
    c.Locate(1, 1, 0, 30, 31);
    std::string bar = " console-check   F5 clipboard  F6 full screen  F7 pointer to 10,5  F8 clock";
    bar.resize(kColumns, ' ');
    c.Print(bar);
    for (int r = 0; r < 16; ++r) {
        for (int col = 0; col < 16; ++col) {
            c.Color(col, col == 0 ? 7 : 0);
            c.Locate(kTableRow + r, kTableColumn + 2 * col, 0, 30, 31);
            c.Print(std::string(1, static_cast<char>(16 * r + col)));
        }
    }
    for (int i = 0; i < 16; ++i) {
        c.Color(i, i == 0 ? 15 : 0);
        c.Locate(kBlockRow, strip_column(i), 0, 30, 31);
        c.Print("\xDB\xDB");
        c.Color(0, i);
        c.Locate(kBlankRow, strip_column(i), 0, 30, 31);
        c.Print("  ");
    }
}

// The status row after a KeyHit event `last_key` (0: none yet) and an InKey text `typed`.
inline void draw_status(console::Console& c, int64_t last_key, const std::string& typed) {
    std::string text = " last KeyHit " + std::to_string(last_key) + "   last InKey";
    for (unsigned char b : typed) {
        text += ' ';  // not `" " + std::to_string(b)`: GCC 12's false -Wrestrict at -O3
        text += std::to_string(b);
    }
    text.resize(kColumns, ' ');
    c.Color(14, 0);
    c.Locate(kStatusRow, 1, 0, 30, 31);
    c.Print(text);
}

}  // namespace check
