/*
 * Turns a grid of character cells into 32-bit pixels, redrawing as little as it can. compose()
 * first brings its image, glyph masks and packed colours up to date, then finds the leftmost and
 * rightmost cell to redraw in each row, has draw_row() paint that stretch and merges touching rows
 * into rectangles. What the image shows is remembered in drawn_ and cursor_, so the next call
 * compares against the pixels' real state. bounds() sums up the rectangles of the latest
 * compose().
 */
#include "console/compositor.h"

#include <algorithm>
#include <cstring>

namespace console {

namespace {

// Four pixels at a time through the GCC/Clang vector extension: plain loops over a glyph row
// of unknown width are not vectorised at -O2, and this is the inner loop of every frame.
typedef uint32_t Pixels4 __attribute__((vector_size(16)));

// out[x] = mask[x] ? fg : bg for n pixels, masks being all ones or all zeros.
void select_row(uint32_t* out, const uint32_t* mask, int n, uint32_t fg, uint32_t bg) {
    const Pixels4 f = {fg, fg, fg, fg}, b = {bg, bg, bg, bg};
    int x = 0;
    // memcpy moves four pixels without asking for 16-byte alignment, which a row starting at some
    // cell need not have. A 9-pixel row takes two groups of four and leaves one pixel to the loop
    // below.
    for (; x + 4 <= n; x += 4) {
        Pixels4 m;
        std::memcpy(&m, mask + x, sizeof m);
        const Pixels4 o = (f & m) | (b & ~m);
        std::memcpy(out + x, &o, sizeof o);
    }
    for (; x < n; ++x) out[x] = (fg & mask[x]) | (bg & ~mask[x]);
}

uint32_t pack(Rgb c) {
    return (uint32_t{c.red} << 16) | (uint32_t{c.green} << 8) | c.blue;
}

uint32_t blend(uint32_t bg, uint32_t fg, uint8_t coverage) {
    if (coverage == 0) return bg;
    if (coverage == 255) return fg;
    uint32_t out = 0;
    // Each channel is a weighted mean, with 127 added so the division rounds to nearest: b = 100,
    // f = 200, coverage = 64 gives (19100 + 12800 + 127) / 255 = 125. The sum is at most 255 * 255
    // + 127, which still divides to 255, so nothing spills into the next channel.
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t b = (bg >> shift) & 255, f = (fg >> shift) & 255;
        out |= ((b * (255 - coverage) + f * coverage + 127) / 255) << shift;
    }
    return out;
}
}  // namespace

void Compositor::draw_row(const TextScreen& screen, const Font& font, int64_t row,
                          int64_t first_column, int64_t last_column) {
    const int fw = font.width(), fh = font.height();
    const int y0 = static_cast<int>(row - 1) * fh;
    for (int64_t col = first_column; col <= last_column; ++col) {
        const Cell& cell = screen.cell(row, col);
        const uint32_t fg = colours_[cell.fg & 15], bg = colours_[cell.bg & 15];
        const uint8_t* glyph = font.glyph(cell.ch);
        uint32_t* out = &pixels_[size_t(y0) * width_ + size_t(col - 1) * fw];
        if (two_tone_[cell.ch]) {
            const uint32_t* mask = &masks_[size_t(cell.ch) * fw * fh];
            for (int y = 0; y < fh; ++y, out += width_, mask += fw)
                select_row(out, mask, fw, fg, bg);
            continue;
        }
        for (int y = 0; y < fh; ++y, out += width_)
            for (int x = 0; x < fw; ++x) out[x] = blend(bg, fg, glyph[y * fw + x]);
    }
    // The cursor is painted over the finished glyph, so this must follow the loop above; the cell
    // has to be drawn again to remove it.
    if (screen.cursor_visible && screen.cursor_row() == row &&
        screen.cursor_column() >= first_column && screen.cursor_column() <= last_column) {
        // The cursor shape is given in scan lines of a 32-line cell.
        const Cell& cell = screen.cell(row, screen.cursor_column());
        const int first = static_cast<int>(screen.cursor_first) * fh / 32;
        const int last = (static_cast<int>(screen.cursor_last) + 1) * fh / 32;
        for (int y = std::max(0, first); y < std::min(fh, last); ++y) {
            uint32_t* out =
                &pixels_[size_t(y0 + y) * width_ + size_t(screen.cursor_column() - 1) * fw];
            for (int x = 0; x < fw; ++x) out[x] = colours_[cell.fg & 15];
        }
    }
}

const std::vector<Compositor::Span>& Compositor::compose(const TextScreen& screen,
                                                         const Palette& palette, const Font& font) {
    const int w = static_cast<int>(screen.columns()) * font.width();
    const int h = static_cast<int>(screen.rows()) * font.height();
    bool all = false;
    if (w != width_ || h != height_ || &font != font_) {
        width_ = w;
        height_ = h;
        font_ = &font;
        pixels_.assign(size_t(w) * h, 0);
        const size_t cell = size_t(font.width()) * font.height();
        masks_.resize(256 * cell);
        for (int ch = 0; ch < 256; ++ch) {
            const uint8_t* g = font.glyph(static_cast<uint8_t>(ch));
            // A glyph with partial coverage also gets masks, but draw_row() blends it and does not
            // read them.
            two_tone_[ch] = std::all_of(g, g + cell, [](uint8_t v) { return v == 0 || v == 255; });
            for (size_t i = 0; i < cell; ++i)
                masks_[ch * cell + i] = g[i] == 255 ? ~uint32_t{0} : 0;
        }
        drawn_.assign(size_t(screen.columns() * screen.rows()), Drawn{});
        all = true;
    }
    // A palette changed: every cell is compared, as its colours may be others now.
    bool recolour = false;
    if (palette.version() != palette_version_) {
        palette_version_ = palette.version();
        for (int i = 0; i < 16; ++i) {
            const uint32_t c = pack(palette.get(i));
            // A new palette version is not enough to compare the whole screen: one of the packed
            // colours must really differ.
            recolour = recolour || c != colours_[i];
            colours_[i] = c;
        }
    }
    const Cursor cursor = screen.cursor_visible
                              ? Cursor{screen.cursor_row(), screen.cursor_column(),
                                       screen.cursor_first, screen.cursor_last}
                              : Cursor{};
    const bool cursor_moved = !(cursor == cursor_);
    spans_.clear();
    const auto& dirty = screen.dirty_rows();
    const int64_t columns = screen.columns();
    for (int64_t row = 1; row <= screen.rows(); ++row) {
        // The columns to compare, and the cursor's cells to redraw in any case.
        int64_t first = columns + 1, last = 0;
        if (all || recolour) {
            first = 1;
            last = columns;
        } else if (dirty[row - 1]) {
            first = screen.dirty_first_column(row);
            last = screen.dirty_last_column(row);
        }
        int64_t left = all ? 1 : columns + 1, right = all ? columns : 0;
        // Both the old and the new cursor cell are added, because drawn_ knows nothing of the
        // cursor and the comparison below would miss them. cursor_ must therefore keep the old
        // position until the loop over the rows is done.
        for (const Cursor& c : {cursor_, cursor}) {
            if (!cursor_moved || c.row != row || c.column < 1 || c.column > columns) continue;
            left = std::min(left, c.column);
            right = std::max(right, c.column);
        }
        const Drawn* drawn = &drawn_[size_t((row - 1) * columns)];
        for (int64_t col = first; col <= last && !all; ++col) {
            const Cell& cell = screen.cell(row, col);
            const Drawn now{cell.ch, colours_[cell.fg & 15], colours_[cell.bg & 15]};
            if (now == drawn[col - 1]) continue;
            left = std::min(left, col);
            right = std::max(right, col);
        }
        if (left > right) continue;
        draw_row(screen, font, row, left, right);
        // The whole stretch is recorded, including unchanged cells between two changed ones, since
        // draw_row() painted them too.
        for (int64_t col = left; col <= right; ++col) {
            const Cell& cell = screen.cell(row, col);
            drawn_[size_t((row - 1) * columns + col - 1)] =
                Drawn{cell.ch, colours_[cell.fg & 15], colours_[cell.bg & 15]};
        }
        // A band of adjacent rows is one rectangle.
        const int top = static_cast<int>(row - 1) * font.height();
        const int x0 = static_cast<int>(left - 1) * font.width(),
                  x1 = static_cast<int>(right) * font.width() - 1;
        // Rows come top to bottom, so just the last band can touch this one: with 16-pixel cells,
        // rows 2 and 3 cover pixels 16-31 and 32-47 and become 16-47. The widened band may take in
        // pixels not redrawn now; they still hold their valid earlier image.
        if (!spans_.empty() && spans_.back().last == top - 1) {
            Span& band = spans_.back();
            band.last = top + font.height() - 1;
            band.left = std::min(band.left, x0);
            band.right = std::max(band.right, x1);
        } else {
            spans_.push_back(Span{top, top + font.height() - 1, x0, x1});
        }
    }
    cursor_ = cursor;
    return spans_;
}

Compositor::Span Compositor::bounds() const {
    Span b;
    for (const Span& s : spans_) {
        if (b.empty()) {
            b = s;
            continue;
        }
        b.first = std::min(b.first, s.first);
        b.last = std::max(b.last, s.last);
        b.left = std::min(b.left, s.left);
        b.right = std::max(b.right, s.right);
    }
    return b;
}

}  // namespace console
