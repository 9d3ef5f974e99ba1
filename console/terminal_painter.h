// Draws the text screen on a terminal: each cell's byte as its code page 437 glyph in UTF-8,
// in 24-bit colours taken from the palette as it stands, and the text cursor where the screen
// has it (shown or hidden, a block or an underline by DECSCUSR).
//
// The painter keeps what the terminal shows, cell by cell (glyph and colours), and sends only
// the cells that differ, so a frame that changes nothing sends nothing, and a palette change
// (the busy grey-out) sends the cells whose colours it changed. Cells of the terminal outside
// the screen are blank in the terminal's own colours; the screen's cells outside the terminal
// are not drawn, so nothing is ever written past the terminal's edge (autowrap is off while
// the back end holds the terminal).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/palette.h"
#include "console/text_screen.h"

namespace console {

class TerminalPainter {
  public:
    // The terminal's size in cells; what it shows is unknown until the next paint.
    void resize(int64_t columns, int64_t rows);
    int64_t columns() const { return columns_; }
    int64_t rows() const { return rows_; }
    // What the terminal shows is unknown (cleared, reflowed, or used by another program in
    // between): the next paint clears it and draws every cell.
    void invalidate() { all_ = true; }
    // Appends to `out` what brings the terminal from what it shows to `screen` in `palette`'s
    // colours; nothing when nothing differs. The screen's changed rows (TextScreen's dirty rows)
    // are all it compares, unless the palette, the screen's size or the terminal changed.
    void paint(const TextScreen& screen, const Palette& palette, std::string& out);

  private:
    struct Shown {
        enum : uint8_t { Unknown, Glyph, Blank } state = Unknown;
        uint8_t ch = 0;
        Rgb fg, bg;
    };
    void move_to(int64_t row, int64_t column, std::string& out);
    void set_colours(Rgb fg, Rgb bg, std::string& out);
    void hide_cursor(std::string& out);

    int64_t columns_ = 0, rows_ = 0;
    std::vector<Shown> shown_;
    bool all_ = true;
    uint64_t palette_version_ = ~uint64_t{0};
    int64_t screen_columns_ = -1, screen_rows_ = -1;
    // The terminal's pen: where the next glyph goes (0: unknown) and its colours.
    int64_t pen_row_ = 0, pen_column_ = 0;
    bool pen_default_ = true;
    Rgb pen_fg_, pen_bg_;
    // The text cursor as the terminal shows it: -1 unknown, else 0/1; shape 0 unknown, 2 a
    // block, 4 an underline.
    int cursor_visible_ = -1;
    int cursor_shape_ = 0;
};

}  // namespace console
