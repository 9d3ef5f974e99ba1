/*
 * Turns configuration text into usable values and formats numbers for the start-up report. The
 * functions share no state and do not call each other: the caller reads the lines, converts the
 * numeric ones and then fits the screen sizes. Bad input yields a fallback value, not an error.
 */
#include "app/config.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "console/system.h"

namespace brimlow {

int64_t numeric_value(const std::string& line) {
    // Only decimal numbers count: optional blanks, a sign, digits with an optional fraction
    // and exponent. strtod alone would also take "inf", "nan" and hexadecimal.
    size_t i = 0, n = line.size();
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    const size_t start = i;
    if (i < n && (line[i] == '+' || line[i] == '-')) ++i;
    // Counts digits on both sides of the point, so ".5" is a number while "-" and "." give 0.
    size_t digits = 0;
    while (i < n && std::isdigit(static_cast<unsigned char>(line[i]))) ++i, ++digits;
    if (i < n && line[i] == '.') {
        ++i;
        while (i < n && std::isdigit(static_cast<unsigned char>(line[i]))) ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (i < n && (line[i] == 'e' || line[i] == 'E')) {
        // Looks ahead with j and moves i only once an exponent digit is found, so "5e+" reads as
        // 5.
        size_t j = i + 1;
        if (j < n && (line[j] == '+' || line[j] == '-')) ++j;
        if (j < n && std::isdigit(static_cast<unsigned char>(line[j]))) {
            while (j < n && std::isdigit(static_cast<unsigned char>(line[j]))) ++j;
            i = j;
        }
    }
    const double value = std::strtod(line.substr(start, i - start).c_str(), nullptr);
    const double rounded = std::nearbyint(value);  // halves to even
    // Limits just inside the int64 range keep the cast below defined; "1e999" becomes infinity and
    // returns the maximum.
    if (!(rounded > -9.2e18)) return std::numeric_limits<int64_t>::min();
    if (!(rounded < 9.2e18)) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(rounded);
}

bool read_config_lines(const std::string& path, std::array<std::string, 4>& lines) {
    // Cleared before the open, so a failed open leaves no old values behind.
    for (auto& l : lines) l.clear();
    console::LineFile file;
    if (!file.open(path)) return false;
    for (auto& l : lines) {
        if (!file.read_line(l)) break;
        const size_t nul = l.find('\0');
        if (nul != std::string::npos) l.resize(nul);
    }
    return true;
}

std::string report_number(double x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10f", std::fabs(x));
    std::string text = buf;
    // Stops at the point at the latest, so 100 keeps its own zeros: "100.0000000000" becomes
    // "100." and then "100".
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    if (text.size() > 1 && text[0] == '0' && text[1] == '.') text.erase(0, 1);
    return (x < 0 ? "-" : " ") + text;
}

void fit_screen_size(int64_t& columns, int64_t& rows, int64_t cell_width, int64_t cell_height,
                     int64_t desktop_width, int64_t desktop_height) {
    constexpr int64_t kDefaultColumns = 186, kDefaultRows = 48;
    if (columns < kLeastColumns) columns = kDefaultColumns;
    if (rows < kLeastListRows) rows = kDefaultRows;
    // Cuts the defaults too: 1280 pixels at 8 per cell turn 186 columns into 160. On a tiny
    // desktop the result may fall below the least sizes, but not below 1.
    if (desktop_width > 0 && cell_width > 0)
        columns = std::min(columns, std::max<int64_t>(desktop_width / cell_width, 1));
    // The screen has one row more than the list: the status row.
    if (desktop_height > 0 && cell_height > 0)
        rows = std::min(rows, std::max<int64_t>(desktop_height / cell_height - 1, 1));
}

}  // namespace brimlow
