// The fixed part of a file-walk tree line.
#pragma once

#include <cstdint>

#include "scan/scan.h"

namespace scan {

// Where the fields of the fixed part start (bytes from the line's start), each followed by
// blanks: the size (TREE_LINE_SIZE_BYTES, then one blank), its class (TREE_LINE_CLASS_BYTES,
// then two) and the time (SORTABLE_STAMP_BYTES, then two), which the path follows.
inline constexpr int64_t TREE_LINE_SIZE = 0, TREE_LINE_SIZE_BYTES = 19;
inline constexpr int64_t TREE_LINE_CLASS = 20, TREE_LINE_CLASS_BYTES = 4;
inline constexpr int64_t TREE_LINE_TIME = 26;
static_assert(TREE_LINE_CLASS == TREE_LINE_SIZE + TREE_LINE_SIZE_BYTES + 1 &&
              TREE_LINE_TIME == TREE_LINE_CLASS + TREE_LINE_CLASS_BYTES + 2 &&
              TREE_LINE_PREFIX_BYTES == TREE_LINE_TIME + SORTABLE_STAMP_BYTES + 2);

// Writes the TREE_LINE_PREFIX_BYTES (51) bytes that come before the path in a file-walk
// line: the size as the last 15 of 20 zero-padded digits grouped by commas
// ("000,000,000,004,096"), a blank, the size class by the number of digits of the size
// ("[TB]" 13 or more, "[GB]" 10-12, "[MB]" 7-9, "[KB]" 4-6, " [B]" 1-3), two blanks, the
// local modification time in sortable form ("1993_06/Jun-03_21:49:08"), two blanks. A
// negative size (no file system gives one) is written as 0. Call load_local_zone() first.
void format_file_line_prefix(int64_t size, int64_t mtime_seconds, char* out);

}  // namespace scan
