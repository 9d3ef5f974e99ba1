// The layout of an entry line of the directory list: the type, size, time and name columns,
// two blanks apart, the name to the end of the line:
//   " DIRECTORY  ..............4,096  2024_03/Mar-05_07:08:09  name"
// Columns are numbered as the sort keys number them (1 type, 2 size, 3 time, 4 name) and
// placed in screen columns, 1-based.
#pragma once

#include <cstdint>
#include <string_view>

#include "scan/scan.h"

namespace brimlow {

// The type column's texts; an entry line starts with one of them.
inline constexpr std::string_view kDirectoryType = " DIRECTORY";
inline constexpr std::string_view kFileType = " FILE.....";
static_assert(kDirectoryType.size() == kFileType.size());
// Between two columns.
inline constexpr std::string_view kColumnGap = "  ";

// Where a column lies: its first screen column and its width.
struct ColumnSpan {
    int64_t start = 0, width = 0;
    // The first screen column of the column after this one.
    constexpr int64_t next() const {
        return start + width + static_cast<int64_t>(kColumnGap.size());
    }
};

inline constexpr ColumnSpan kTypeColumn{1, static_cast<int64_t>(kDirectoryType.size())};
// The size right-aligned in full stops, FIELDLINELEN wide (start-up sets it to this width).
inline constexpr ColumnSpan kSizeColumn{kTypeColumn.next(), 19};
// The modification time in its sortable form.
inline constexpr ColumnSpan kTimeColumn{kSizeColumn.next(), scan::SORTABLE_STAMP_BYTES};
// The name, which runs to the end of the line.
inline constexpr int64_t kNameColumnStart = kTimeColumn.next();

// Column `column` (1 to 4) of an entry line on a screen `screen_width` columns wide, the name
// to the screen's last column; {0, 0} for any other column.
constexpr ColumnSpan column_span(int64_t column, int64_t screen_width) {
    switch (column) {
        case 1:
            return kTypeColumn;
        case 2:
            return kSizeColumn;
        case 3:
            return kTimeColumn;
        case 4:
            return {kNameColumnStart, screen_width - kNameColumnStart + 1};
        default:
            return {};
    }
}

}  // namespace brimlow
