// The tool ribbon: a strip three columns wide over the list window's three right-most columns
// (XDIMCOL - 2 .. XDIMCOL), shown while the pointer is in them. Its text, three characters a
// row, spells its labels vertically ("[T]", "[O]", "[P]" for top, ...) with light-shade
// filler cells between them; rows 1-18 hold the upper and middle labels, the last 11 rows the
// lower ones, and filler fills the gap. This file draws it; the pointer logic that lights and
// fires the labels is input/surfaces.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/console.h"
#include "state/state.h"

namespace brimlow {

// The ribbon's labels, in the order in which they are tested and fire.
enum class RibbonLabel { Top, PgUp, Up, F1, F2, F3, F4, Enter, Dn, PgDn, End };

struct RibbonLabelPlace {
    RibbonLabel label;
    int64_t first_row, last_row;  // the rows that select it (and show it when YDIMROW >= 29)
    const char* cells;            // its cells, three characters a row
};

// The labels for a list of `rows` rows. The lower three are counted from the bottom row, so
// with fewer than 29 rows their rows overlap the upper labels' (or lie above row 1).
std::array<RibbonLabelPlace, 11> ribbon_labels(int64_t rows);

// WHOLERIBBONSCROLLBAR for `rows` list rows: VRIBBON1 + VRIBBONT + GAP + VRIBBON2, with GAP
// 3 x (rows - 29) filler characters (none for 29 rows or fewer); row r shows characters
// 3r - 2 .. 3r. Exactly 3 x rows characters when rows >= 29, else 87.
std::string ribbon_text(int64_t rows);

// Draws the ribbon in colours 9 on 0 over columns XDIMCOL - 2 .. XDIMCOL of rows 1..YDIMROW
// (as many rows as its text has). Leaves the colours 9 on 0; keeps nothing.
void draw_ribbon(State& s, console::Console& con);

// Reprints a label's cells lit: foreground 7, background 0.
void light_ribbon_label(State& s, console::Console& con, const RibbonLabelPlace& place);

// Takes the ribbon away: redraws the list window, the cursor line in inverse colours at
// (CRY, CRX) and the position on the status row. Does not present.
void hide_ribbon(State& s, console::Console& con);

}  // namespace brimlow
