/*
 * Keeps a grid of character cells up to date as bytes are printed, and records which rows and
 * columns changed. Printed text goes byte by byte through one routine that handles line breaks,
 * the delayed wrap, the cell write and the cursor step. Scrolling and resizing mark the whole grid
 * as changed, while single writes widen their row's changed range. A reader of the changes clears
 * the record after using it.
 */
#include "console/text_screen.h"

#include <algorithm>

#include "console/cp437.h"

namespace console {

TextScreen::TextScreen(int64_t columns, int64_t rows) {
    resize(columns, rows);
}

void TextScreen::resize(int64_t columns, int64_t rows) {
    // At least one row and column, so the cursor at 1,1 always has a cell and the clamps in locate
    // have a valid range.
    columns_ = std::max<int64_t>(1, columns);
    rows_ = std::max<int64_t>(1, rows);
    cells_.assign(columns_ * rows_, Cell{});
    dirty_.assign(rows_, 0);
    dirty_first_.assign(rows_, 0);
    dirty_last_.assign(rows_, 0);
    mark_all_dirty();
    row_ = column_ = 1;
    pending_ = false;
}

void TextScreen::set_colors(int64_t fg, int64_t bg) {
    // Only the low four bits count: 16 becomes 0 and 31 becomes 15.
    fg_ = static_cast<uint8_t>(fg & 15);
    bg_ = static_cast<uint8_t>(bg & 15);
}

void TextScreen::locate(int64_t row, int64_t column) {
    row_ = std::clamp<int64_t>(row, 1, rows_);
    column_ = std::clamp<int64_t>(column, 1, columns_);
    pending_ = false;
}

void TextScreen::scroll_up() {
    std::move(cells_.begin() + columns_, cells_.end(), cells_.begin());
    // The new bottom row takes the current colours, not the default 7 on 0. On a one-row screen
    // the move copies nothing and this clears the only row.
    std::fill(cells_.end() - columns_, cells_.end(), Cell{' ', fg_, bg_});
    mark_all_dirty();
}

void TextScreen::next_row() {
    column_ = 1;
    pending_ = false;
    if (row_ == rows_)
        scroll_up();
    else
        ++row_;
}

void TextScreen::put(uint8_t byte) {
    // Tested before the pending wrap: next_row clears pending_, so a break after a full row
    // advances one row.
    if (control_characters_ && (byte == '\n' || byte == '\r')) {
        next_row();
        return;
    }
    if (pending_) next_row();
    Cell& cell = cells_[(row_ - 1) * columns_ + (column_ - 1)];
    const Cell printed{byte, fg_, bg_};
    if (cell != printed) {  // rows count as changed only when a cell really changes
        cell = printed;
        touch(row_, column_);
    }
    // With 80 columns, the 80th byte leaves the cursor at column 80 and the 81st wraps first.
    if (column_ == columns_)
        pending_ = true;
    else
        ++column_;
}

void TextScreen::print(std::string_view text, bool line_break) {
    for (char c : text) put(static_cast<uint8_t>(c));
    if (line_break) next_row();
}

// Does not check the row, unlike row_cells; the caller must pass 1 to rows().
std::string TextScreen::row_bytes(int64_t row) const {
    std::string out(columns_, ' ');
    for (int64_t c = 1; c <= columns_; ++c) out[c - 1] = static_cast<char>(cell(row, c).ch);
    return out;
}

std::vector<Cell> TextScreen::row_cells(int64_t row) const {
    if (row < 1 || row > rows_) return {};
    const auto first = cells_.begin() + (row - 1) * columns_;
    return std::vector<Cell>(first, first + columns_);
}

void TextScreen::set_row_cells(int64_t row, const std::vector<Cell>& cells) {
    if (row < 1 || row > rows_ || static_cast<int64_t>(cells.size()) != columns_) return;
    for (int64_t c = 1; c <= columns_; ++c) {
        Cell& here = cells_[(row - 1) * columns_ + (c - 1)];
        if (here == cells[c - 1]) continue;
        here = cells[c - 1];
        touch(row, c);
    }
}

std::string TextScreen::row_text(int64_t row) const {
    return cp437_to_utf8(row_bytes(row));
}

void TextScreen::mark_all_dirty() {
    std::fill(dirty_.begin(), dirty_.end(), 1);
    std::fill(dirty_first_.begin(), dirty_first_.end(), 1);
    std::fill(dirty_last_.begin(), dirty_last_.end(), columns_);
    any_dirty_ = true;
}

void TextScreen::clear_dirty() {
    std::fill(dirty_.begin(), dirty_.end(), 0);
    // An empty range, first past the end and last at 0, lets touch use plain min and max: with 80
    // columns, a change at column 5 turns 81 and 0 into 5 and 5.
    std::fill(dirty_first_.begin(), dirty_first_.end(), columns_ + 1);
    std::fill(dirty_last_.begin(), dirty_last_.end(), 0);
    any_dirty_ = false;
}

}  // namespace console
