/*
 * Builds the tool ribbon's text and paints it over the list window's right-most columns.
 * ribbon_text lays the strip out as one string and ribbon_labels gives the rows of each label; the
 * two must agree row by row, so a change to one needs the same change in the other. draw_ribbon
 * and light_ribbon_label print three-character slices, and hide_ribbon repaints the list beneath.
 * Size and cursor are read from State at each call.
 */
#include "screen/ribbon.h"

#include "screen/boxes.h"
#include "screen/list_window.h"
#include "screen/status.h"

namespace brimlow {

namespace {

constexpr char kBarMotif = '\xB0';  // light shade
constexpr int64_t kRibbonFg = 9, kRibbonBg = 0, kLitFg = 7;
constexpr int64_t kLabelledRows = 29;  // rows of VRIBBON1 + VRIBBONT + VRIBBON2

std::string filler(int64_t cells) {
    return std::string(static_cast<size_t>(3 * cells), kBarMotif);
}

}  // namespace

std::array<RibbonLabelPlace, 11> ribbon_labels(int64_t rows) {
    return {{{RibbonLabel::Top, 1, 3, "[T][O][P]"},
             {RibbonLabel::PgUp, 5, 8, "[P][G][U][P]"},
             {RibbonLabel::Up, 10, 11, "[U][P]"},
             {RibbonLabel::F1, 13, 13, "[1]"},
             {RibbonLabel::F2, 14, 14, "[2]"},
             {RibbonLabel::F3, 15, 15, "[3]"},
             {RibbonLabel::F4, 16, 16, "[4]"},
             {RibbonLabel::Enter, 18, 18, "[E]"},
             {RibbonLabel::Dn, rows - 10, rows - 9, "[D][N]"},
             {RibbonLabel::PgDn, rows - 7, rows - 4, "[P][G][D][N]"},
             {RibbonLabel::End, rows - 2, rows, "[E][N][D]"}}};
}

std::string ribbon_text(int64_t rows) {
    const std::string upper = "[T][O][P]" + filler(1) + "[P][G][U][P]" + filler(1) + "[U][P]";
    const std::string middle = filler(1) + "[1][2][3][4]" + filler(1) + "[E]";
    const std::string lower = "[D][N]" + filler(1) + "[P][G][D][N]" + filler(1) + "[E][N][D]";
    // With 40 rows the gap is 11 rows, 19 to 29, so "[D]" lands on row 30, the rows - 10 that
    // ribbon_labels gives Dn.
    const std::string gap = rows > kLabelledRows ? filler(rows - kLabelledRows) : std::string();
    return upper + middle + gap + lower;
}

void draw_ribbon(State& s, console::Console& con) {
    const std::string text = ribbon_text(s.YDIMROW);
    con.Color(kRibbonFg, kRibbonBg);
    // The length test keeps substr within the text.
    for (int64_t r = 1; r <= s.YDIMROW && 3 * r <= static_cast<int64_t>(text.size()); ++r)
        print_clipped(s, con, r, s.XDIMCOL - 2,
                      std::string_view(text).substr(static_cast<size_t>(3 * r - 3), 3));
}

void light_ribbon_label(State& s, console::Console& con, const RibbonLabelPlace& place) {
    con.Color(kLitFg, kRibbonBg);
    const std::string_view cells = place.cells;
    for (int64_t r = place.first_row; r <= place.last_row; ++r) {
        // Counted from the label's own first row: for PgUp, row 6 gives 3, the cells "[G]".
        const size_t at = static_cast<size_t>(3 * (r - place.first_row));
        if (at + 3 > cells.size()) break;
        print_clipped(s, con, r, s.XDIMCOL - 2, cells.substr(at, 3));
    }
}

void hide_ribbon(State& s, console::Console& con) {
    // The window is redrawn first, so that the inverse cursor line is painted over it and not lost
    // beneath it.
    UPDATEWINDOWFRAME(s, con, s.NORMALFRGR, s.NORMALBCKGR);
    locate_hidden(s, con, s.CRY, s.CRX);
    UPDATECLINE(s, con, s.CRY, 1, s.INVERSEFRGR, s.INVERSEBCKGR, s.CRY);
    UPDATECLL(s, con, s.CURRENTLINE);
}

}  // namespace brimlow
