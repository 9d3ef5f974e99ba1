// The configuration file "Brimlow.ini" beside the program: four lines (font key, screen
// columns, list rows, pool size in gigabytes), read only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace brimlow {

// The value of the number at the start of a line (0 when it starts with none), rounded to the
// nearest integer with halves to the even neighbour; saturates at the int64 range.
int64_t numeric_value(const std::string& line);

// Reads exactly four lines; a missing line reads as empty; a Windows line end and anything from
// a NUL byte on are not part of the value. False when the file does not exist.
bool read_config_lines(const std::string& path, std::array<std::string, 4>& lines);

// The smallest screen the program works on: columns, and list rows (the screen has one row
// more, the status row).
inline constexpr int64_t kLeastColumns = 20, kLeastListRows = 5;

// Configured screen sizes made usable: columns under 20 or list rows under 5 take the defaults
// 186 and 48; a screen larger than the desktop (`desktop_*` pixels, 0 when unknown) in a font of
// `cell_*` pixels is cut to the most columns and rows that fit.
void fit_screen_size(int64_t& columns, int64_t& rows, int64_t cell_width, int64_t cell_height,
                     int64_t desktop_width, int64_t desktop_height);

// s(x) of the start-up report: a leading blank for a value that is not negative, no zero
// before the decimal point, no trailing zeros ( 5,  1.25,  .75).
std::string report_number(double x);

}  // namespace brimlow
