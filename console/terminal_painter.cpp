/*
 * Turns the difference between a text screen and a remembered copy of the terminal's cells into
 * escape sequences and UTF-8 glyphs, appended to the caller's string. The painting pass compares
 * cells with that copy and adds a cursor move or a colour change only where the tracked pen does
 * not match already. Copy, pen and cursor state describe the terminal once the string has been
 * written to it, so the output must arrive whole and in order; after a loss only a full repaint
 * brings them back in step. Dirty rows are read but not cleared here, which is left to the caller.
 */
#include "console/terminal_painter.h"

#include <algorithm>

#include "console/cp437.h"

namespace console {

namespace {

struct Glyph {
    char bytes[4];
    uint8_t length;
};

// Each byte's glyph as UTF-8.
const std::array<Glyph, 256>& glyphs() {
    // Built once, on the first call, so painting a cell costs a lookup instead of an encoding.
    static const std::array<Glyph, 256> table = [] {
        std::array<Glyph, 256> t{};
        for (int b = 0; b < 256; ++b) {
            std::string utf8;
            append_utf8(utf8, kCp437[b]);
            t[b].length = static_cast<uint8_t>(utf8.size());
            std::copy(utf8.begin(), utf8.end(), t[b].bytes);
        }
        return t;
    }();
    return table;
}

// Takes n >= 0. Digits come out lowest first and are appended in reverse; the do loop makes 0
// print as "0", and 20 places hold the 19 digits of the largest int64_t.
void append_number(std::string& out, int64_t n) {
    char digits[20];
    int k = 0;
    do {
        digits[k++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (k > 0) out += digits[--k];
}

void append_rgb(std::string& out, Rgb c) {
    append_number(out, c.red);
    out += ';';
    append_number(out, c.green);
    out += ';';
    append_number(out, c.blue);
}

}  // namespace

void TerminalPainter::resize(int64_t columns, int64_t rows) {
    columns_ = std::max<int64_t>(columns, 0);
    rows_ = std::max<int64_t>(rows, 0);
    // Unknown cells match neither a glyph nor a blank, so none can be skipped by mistake.
    shown_.assign(static_cast<size_t>(columns_ * rows_), Shown{});
    all_ = true;
}

void TerminalPainter::move_to(int64_t row, int64_t column, std::string& out) {
    // A pen column of 0 equals no real column, so an unknown position always gets an explicit
    // move.
    if (row == pen_row_ && column == pen_column_) return;
    out += "\x1b[";
    append_number(out, row);
    out += ';';
    append_number(out, column);
    out += 'H';
    pen_row_ = row;
    pen_column_ = column;
}

void TerminalPainter::set_colours(Rgb fg, Rgb bg, std::string& out) {
    // After a reset pen_fg_ and pen_bg_ are stale, so both colours are sent even if they seem
    // equal.
    const bool fg_changes = pen_default_ || !(fg == pen_fg_);
    const bool bg_changes = pen_default_ || !(bg == pen_bg_);
    if (!fg_changes && !bg_changes) return;
    out += "\x1b[";
    if (fg_changes) {
        out += "38;2;";
        append_rgb(out, fg);
        if (bg_changes) out += ';';
    }
    if (bg_changes) {
        out += "48;2;";
        append_rgb(out, bg);
    }
    out += 'm';
    pen_default_ = false;
    pen_fg_ = fg;
    pen_bg_ = bg;
}

void TerminalPainter::hide_cursor(std::string& out) {
    // Unknown (-1) also sends the sequence; only a cursor known to be hidden is skipped.
    if (cursor_visible_ == 0) return;
    out += "\x1b[?25l";
    cursor_visible_ = 0;
}

void TerminalPainter::paint(const TextScreen& screen, const Palette& palette, std::string& out) {
    // Must be worked out before the remembered version and sizes are overwritten below. Dirty rows
    // alone would miss a palette change, which alters colours without touching a cell.
    const bool compare_all = all_ || palette.version() != palette_version_ ||
                             screen.columns() != screen_columns_ || screen.rows() != screen_rows_;
    palette_version_ = palette.version();
    screen_columns_ = screen.columns();
    screen_rows_ = screen.rows();
    if (all_) {
        // Cleared in the terminal's own colours; every cell is then drawn.
        out += "\x1b[?25l\x1b[0m\x1b[H\x1b[2J";
        // Blank never equals a drawn glyph, so even the screen's spaces are written, which gives
        // them their background colour.
        std::fill(shown_.begin(), shown_.end(), Shown{Shown::Blank, 0, {}, {}});
        pen_row_ = pen_column_ = 1;
        pen_default_ = true;
        cursor_visible_ = 0;
        all_ = false;
    }
    std::array<Rgb, Palette::kSize> colours;
    for (int i = 0; i < Palette::kSize; ++i) colours[i] = palette.get(i);
    const std::array<Glyph, 256>& glyph = glyphs();

    const int64_t drawn_columns = std::min(screen.columns(), columns_);
    const std::vector<uint8_t>& dirty = screen.dirty_rows();
    for (int64_t r = 1; r <= rows_; ++r) {
        const bool in_screen = r <= screen.rows();
        // Testing in_screen first keeps dirty from being indexed past the screen's last row.
        if (!compare_all && !(in_screen && dirty[r - 1])) continue;
        Shown* shown = &shown_[static_cast<size_t>((r - 1) * columns_)];
        // Below the screen this is 0, so the whole row falls to the blanking loop.
        const int64_t glyph_columns = in_screen ? drawn_columns : 0;
        for (int64_t c = 1; c <= glyph_columns; ++c) {
            const Cell& cell = screen.cell(r, c);
            const Rgb fg = colours[cell.fg & 15], bg = colours[cell.bg & 15];
            Shown& s = shown[c - 1];
            if (s.state == Shown::Glyph && s.ch == cell.ch && s.fg == fg && s.bg == bg) continue;
            hide_cursor(out);
            // A short run of unchanged cells in the pen's colours is cheaper to write again
            // than to move past.
            if (pen_row_ == r && pen_column_ >= 1 && pen_column_ < c && c - pen_column_ <= 3 &&
                !pen_default_) {
                // Cells left of c are already settled in this row, so the copy holds what belongs
                // there. With the pen at column 5 and c at 8, columns 5 to 7 are written again if
                // all three have the pen's colours.
                bool same = true;
                for (int64_t k = pen_column_; k < c && same; ++k) {
                    const Shown& g = shown[k - 1];
                    same = g.state == Shown::Glyph && g.fg == pen_fg_ && g.bg == pen_bg_;
                }
                if (same) {
                    for (int64_t k = pen_column_; k < c; ++k)
                        out.append(glyph[shown[k - 1].ch].bytes, glyph[shown[k - 1].ch].length);
                    pen_column_ = c;
                }
            }
            move_to(r, c, out);
            set_colours(fg, bg, out);
            out.append(glyph[cell.ch].bytes, glyph[cell.ch].length);
            s = Shown{Shown::Glyph, cell.ch, fg, bg};
            // At the last column the terminal's cursor stays put (autowrap is off).
            pen_column_ = c < columns_ ? c + 1 : 0;
        }
        // The rest of the row lies outside the screen: blank in the terminal's colours.
        for (int64_t c = glyph_columns + 1; c <= columns_; ++c) {
            if (shown[c - 1].state == Shown::Blank) continue;
            hide_cursor(out);
            move_to(r, c, out);
            // Erasing fills with the current background on many terminals, so the colours are
            // reset first.
            if (!pen_default_) out += "\x1b[0m";
            pen_default_ = true;
            out += "\x1b[K";
            // The erase reaches the end of the row, so the rest is recorded at once and the loop
            // ends. It does not move the cursor, so the pen position stays valid.
            for (int64_t k = c; k <= columns_; ++k) shown[k - 1] = Shown{Shown::Blank, 0, {}, {}};
            break;
        }
    }

    // The text cursor: a block, or an underline when it covers at most the cell's lower half.
    const bool visible = screen.cursor_visible && screen.cursor_row() >= 1 &&
                         screen.cursor_row() <= std::min(screen.rows(), rows_) &&
                         screen.cursor_column() >= 1 && screen.cursor_column() <= drawn_columns;
    if (!visible) {
        hide_cursor(out);
        return;
    }
    // A first line of 16 or more gives the underline (4), as with the screen's default of 30; 0
    // gives the block (2).
    const int shape = screen.cursor_first >= 16 ? 4 : 2;
    if (shape != cursor_shape_) {
        out += "\x1b[";
        append_number(out, shape);
        out += " q";
        cursor_shape_ = shape;
    }
    // Comes after all drawing, since writing cells moves the same cursor. The pen then rests here,
    // and the next paint starts from this position.
    move_to(screen.cursor_row(), screen.cursor_column(), out);
    if (cursor_visible_ != 1) {
        out += "\x1b[?25h";
        cursor_visible_ = 1;
    }
}

}  // namespace console
