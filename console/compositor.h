// Draws the text screen into a 32-bit pixel image (0x00RRGGBB per pixel, row by row): the
// glyph of each cell in its palette colours, and the text cursor when it is visible. Both back
// ends draw through it, so the window and the headless screenshot show the same pixels.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "console/font.h"
#include "console/palette.h"
#include "console/text_screen.h"

namespace console {

class Compositor {
  public:
    // A rectangle of pixels: its first and last pixel row and its first and last pixel column.
    struct Span {
        int first = -1, last = -1;
        int left = 0, right = -1;
        bool empty() const { return first < 0; }
    };
    // Redraws the cells that differ from what it drew last: a cell whose glyph changed, or whose
    // colours as the palette gives them now changed, and the cells the text cursor left or
    // covers now. It compares the screen's changed rows (TextScreen's dirty marks, which it does
    // not clear), every row when the palette changed, everything when the size or font did. A
    // row drawn and drawn back since the last call, or a palette changed and changed back,
    // redraws nothing. Returns the rectangles redrawn, one a band of adjacent rows (none when
    // nothing differs).
    const std::vector<Span>& compose(const TextScreen& screen, const Palette& palette,
                                     const Font& font);
    // The rectangle that holds all of the last compose's rectangles (empty when there were none).
    Span bounds() const;

    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<uint32_t>& pixels() const { return pixels_; }

  private:
    // Draws columns first_column .. last_column of a row (and the cursor when it is there).
    void draw_row(const TextScreen& screen, const Font& font, int64_t row, int64_t first_column,
                  int64_t last_column);

    std::vector<uint32_t> pixels_;
    int width_ = 0, height_ = 0;
    const Font* font_ = nullptr;
    // Per glyph of font_: every coverage is 0 or 255, so its pixels are chosen, not blended,
    // through masks_ (one 32-bit mask per glyph pixel, all ones where the glyph is lit).
    std::array<bool, 256> two_tone_{};
    std::vector<uint32_t> masks_;
    uint64_t palette_version_ = ~uint64_t{0};
    std::array<uint32_t, 16> colours_{};
    // What each cell's pixels show: its glyph and colours as they were drawn.
    struct Drawn {
        uint8_t ch = 0;
        uint32_t fg = 0, bg = 0;
        bool operator==(const Drawn&) const = default;
    };
    std::vector<Drawn> drawn_;
    // The text cursor as last drawn (row 0: none).
    struct Cursor {
        int64_t row = 0, column = 0, first = 0, last = 0;
        bool operator==(const Cursor&) const = default;
    };
    Cursor cursor_;
    std::vector<Span> spans_;
};

}  // namespace console
