// Reading dumped frames by screen cell: a text row is UTF-8 (code page 437 glyphs such as the
// shade and frame characters take several bytes), a colour row two hex digits per cell.
#pragma once

#include <string>

#include "harness.h"

namespace brimlow::testing {

// `n` cells of a text row from 1-based `column` on, as UTF-8.
inline std::string cells(const std::string& row, size_t column, size_t n) {
    size_t cell = 1, at = 0, from = std::string::npos;
    for (; at < row.size(); ++at) {
        if ((static_cast<unsigned char>(row[at]) & 0xC0) == 0x80) continue;  // continuation
        if (cell == column) from = at;
        if (cell == column + n) break;
        ++cell;
    }
    return from == std::string::npos ? "" : row.substr(from, at - from);
}

// Foreground and background of a cell of a colour row, as "fb" hex digits.
inline std::string colours_at(const std::string& colour_row, size_t column) {
    return colour_row.substr(2 * (column - 1), 2);
}

// The 0-based window row drawn in the cursor line's colours (0 on 3) at column 1, or -1.
inline int cursor_row(const Frame& colours, size_t rows = 48) {
    for (size_t i = 0; i < rows && i < colours.size(); ++i)
        if (colours[i].substr(0, 2) == "03") return static_cast<int>(i);
    return -1;
}

// The line number of the status row's position part ("Line: 0,123]" gives 123), or -1.
inline long line_of(const std::string& status_row) {
    const size_t at = status_row.find("Line: ");
    if (at == std::string::npos) return -1;
    std::string digits;
    for (size_t i = at + 6; i < status_row.size() && status_row[i] != ']'; ++i)
        if (status_row[i] != ',') digits += status_row[i];
    return digits.empty() ? -1 : std::stol(digits);
}

}  // namespace brimlow::testing
