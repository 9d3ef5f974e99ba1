/*
 * Paints boxes cell by cell on a text console, with all text going out through print_clipped. One
 * frame routine takes two edge colours, and the raised and pressed looks differ only in which
 * colour comes first. The panel look is built in layers, shadow, outer frame, title, inner frame,
 * and each layer overwrites part of the one before, so their order matters.
 */
#include "screen/boxes.h"

#include <algorithm>

#include "screen/list_window.h"

namespace brimlow {

namespace {

constexpr char kTopLeft = '\xDA', kHorizontal = '\xC4', kTopRight = '\xBF', kVertical = '\xB3',
               kBottomLeft = '\xC0', kBottomRight = '\xD9';
constexpr int64_t kLight = 7, kDark = 0, kShadowFg = 8, kShadowBg = 0;

// A negative count becomes 0; cast to size_t unclamped, it would ask for an enormous string.
std::string run_of(char c, int64_t n) { return std::string(static_cast<size_t>(std::max<int64_t>(n, 0)), c); }

// The frame's five steps with the two edge colours given: `first` for the top-left corner,
// the top edge, the left edge with the inside and the bottom-left corner; `second` for the
// rest.
void draw_frame(Settings& s, console::Console& con, int64_t bg, int64_t top, int64_t left,
                int64_t bottom, int64_t right, int64_t first, int64_t second) {
    // Cells strictly between the side edges: left 10 and right 20 give 9, so corner, run and
    // corner fill 11 columns.
    const int64_t w = right - left - 1;
    con.Color(first, bg);
    print_clipped(s, con, top, left, kTopLeft + run_of(kHorizontal, w));
    con.Color(second, bg);
    print_clipped(s, con, top, right, std::string(1, kTopRight));
    // The blanks printed with the left edge erase whatever lay inside the frame, so contents must
    // be printed after it.
    for (int64_t r = top + 1; r <= bottom - 1; ++r) {
        con.Color(first, bg);
        print_clipped(s, con, r, left, kVertical + run_of(' ', w));
        con.Color(second, bg);
        print_clipped(s, con, r, right, std::string(1, kVertical));
    }
    con.Color(first, bg);
    print_clipped(s, con, bottom, left, std::string(1, kBottomLeft));
    con.Color(second, bg);
    print_clipped(s, con, bottom, left + 1, run_of(kHorizontal, w) + kBottomRight);
}

}  // namespace

void print_clipped(const Settings& s, console::Console& con, int64_t row, int64_t column,
                   std::string_view text) {
    const int64_t columns = con.screen().columns(), rows = con.screen().rows();
    // A column left of the screen is not refused here, because the end of the text may still reach
    // column 1.
    if (row < 1 || row > rows || column > columns || text.empty()) return;
    if (column < 1) {
        // For "abcdef" at column -2, skip is 3 and "def" is printed at column 1.
        const int64_t skip = 1 - column;
        if (skip >= static_cast<int64_t>(text.size())) return;
        text.remove_prefix(static_cast<size_t>(skip));
        column = 1;
    }
    const int64_t room = columns - column + 1;
    if (static_cast<int64_t>(text.size()) > room) text = text.substr(0, static_cast<size_t>(room));
    locate_hidden(s, con, row, column);
    con.Print(std::string(text));
}

void DRAWBUTTONHI(Settings& s, console::Console& con, int64_t colour, int64_t top, int64_t left,
                  int64_t bottom, int64_t right) {
    draw_frame(s, con, colour, top, left, bottom, right, kLight, kDark);
}

void DRAWBUTTONLO(Settings& s, console::Console& con, int64_t colour, int64_t top, int64_t left,
                  int64_t bottom, int64_t right) {
    draw_frame(s, con, colour, top, left, bottom, right, kDark, kLight);
}

void draw_panel_box(State& s, console::Console& con, int64_t background, int64_t top,
                    int64_t left, int64_t bottom, int64_t right, const std::string& title,
                    int64_t inner_bottom) {
    // The shadow: the list text one cell right of and below the box, dimmed.
    const int64_t shadow_rows = std::min<int64_t>(
        {s.YDIMROW, s.FILECOUNT, static_cast<int64_t>(s.FILEARRAYWINDOW.size())});
    con.Color(kShadowFg, kShadowBg);
    // Stopping at shadow_rows keeps r - 1 a valid index into FILEARRAYWINDOW.
    for (int64_t r = top + 1; r <= std::min(bottom + 1, shadow_rows); ++r) {
        if (r < 1) continue;
        const std::string& row = s.FILEARRAYWINDOW[static_cast<size_t>(r - 1)];
        // Index `left` is the character shown at screen column left + 1, so the text keeps its
        // place and only its colours change.
        const size_t from = static_cast<size_t>(std::max<int64_t>(left, 0));
        if (from < row.size())
            print_clipped(s, con, r, left + 1, std::string_view(row).substr(from, static_cast<size_t>(right - left + 1)));
    }
    // Covers the shadow except in column right + 1 and row bottom + 1.
    DRAWBUTTONHI(s, con, background, top, left, bottom, right);
    con.Color(kLight, background);
    print_clipped(s, con, top, left + 2, "[ " + title + " ]");
    DRAWBUTTONLO(s, con, background, top + 1, left + 1, inner_bottom, right - 1);
}

void DRAWBOXSHADOWINFO(State& s, console::Console& con, int64_t background, int64_t top,
                       int64_t left, int64_t bottom, int64_t right, const std::string& title) {
    draw_panel_box(s, con, background, top, left, bottom, right, title, bottom - 1);
    con.Display();
}

}  // namespace brimlow
