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
    // Redraws the cells marked dirty in `screen` (in each dirty row, its first to last changed
    // column; everything when the size, font or palette changed since the last call). Returns
    // the rectangle redrawn: its first and last pixel row ({-1, -1} when nothing changed) and
    // its first and last pixel column. Does not clear the screen's dirty marks.
    struct Span {
        int first = -1, last = -1;
        int left = 0, right = -1;
        bool empty() const { return first < 0; }
    };
    Span compose(const TextScreen& screen, const Palette& palette, const Font& font);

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
    // Cursor as last drawn, so moving it redraws the rows it left.
    int64_t cursor_row_ = 0;
};

}  // namespace console
