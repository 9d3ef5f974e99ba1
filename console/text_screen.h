// The text screen: a grid of cells (byte, foreground, background) with a text cursor, the
// printing rules of the console, and a record of which rows changed since the last present.
//
// Printing: a byte goes into the cursor cell and the cursor moves right. Writing the last
// column leaves the cursor pending; only the next printed byte wraps to the next row, and on
// the last row that wrap scrolls the screen up. A line break moves to column 1 of the next row
// (scrolling on the last row); right after a pending wrap it moves one row, not two. Locate
// ends a pending wrap. With control characters off (the program's setting) every byte 0-255 is
// a cell; with them on, 10 and 13 break the line.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace console {

struct Cell {
    uint8_t ch = ' ';
    uint8_t fg = 7;
    uint8_t bg = 0;
    bool operator==(const Cell&) const = default;
};

class TextScreen {
  public:
    TextScreen(int64_t columns = 80, int64_t rows = 25);
    // Clears to blanks in colour 7 on 0 and puts the cursor at 1,1.
    void resize(int64_t columns, int64_t rows);

    int64_t columns() const { return columns_; }
    int64_t rows() const { return rows_; }

    void set_colors(int64_t fg, int64_t bg);
    void locate(int64_t row, int64_t column);  // clamped to the screen
    void print(std::string_view text, bool line_break);
    void set_control_characters(bool on) { control_characters_ = on; }

    int64_t cursor_row() const { return row_; }
    int64_t cursor_column() const { return column_; }
    bool cursor_pending() const { return pending_; }
    bool cursor_visible = false;
    int64_t cursor_first = 30, cursor_last = 31;

    const Cell& cell(int64_t row, int64_t column) const {
        return cells_[(row - 1) * columns_ + (column - 1)];
    }
    const std::vector<Cell>& cells() const { return cells_; }
    // The bytes of a row (1-based), and the same as UTF-8 through code page 437.
    std::string row_bytes(int64_t row) const;
    // The cells of a row (1-based; empty outside the screen), and the same put back: only the
    // cells that differ are written and marked changed; a row of another width is ignored.
    std::vector<Cell> row_cells(int64_t row) const;
    void set_row_cells(int64_t row, const std::vector<Cell>& cells);
    std::string row_text(int64_t row) const;

    // Rows changed since the last clear_dirty (1-based flags at index row - 1), and in each
    // changed row the first and last column that changed.
    const std::vector<uint8_t>& dirty_rows() const { return dirty_; }
    int64_t dirty_first_column(int64_t row) const { return dirty_first_[row - 1]; }
    int64_t dirty_last_column(int64_t row) const { return dirty_last_[row - 1]; }
    bool any_dirty() const { return any_dirty_; }
    void mark_all_dirty();
    void clear_dirty();

  private:
    void put(uint8_t byte);
    void next_row();
    void scroll_up();
    void touch(int64_t row, int64_t column) {
        dirty_[row - 1] = 1;
        dirty_first_[row - 1] = std::min(dirty_first_[row - 1], column);
        dirty_last_[row - 1] = std::max(dirty_last_[row - 1], column);
        any_dirty_ = true;
    }

    int64_t columns_ = 0, rows_ = 0;
    std::vector<Cell> cells_;
    std::vector<uint8_t> dirty_;
    std::vector<int64_t> dirty_first_, dirty_last_;
    bool any_dirty_ = true;
    int64_t row_ = 1, column_ = 1;
    bool pending_ = false;
    uint8_t fg_ = 7, bg_ = 0;
    bool control_characters_ = true;
};

}  // namespace console
