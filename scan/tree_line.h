// The fixed part of a file-walk tree line.
#pragma once

#include <cstdint>

namespace scan {

// Writes the TREE_LINE_PREFIX_BYTES (51) bytes that come before the path in a file-walk
// line: the size as the last 15 of 20 zero-padded digits grouped by commas
// ("000,000,000,004,096"), a blank, the size class by the number of digits of the size
// ("[TB]" 13 or more, "[GB]" 10-12, "[MB]" 7-9, "[KB]" 4-6, " [B]" 1-3), two blanks, the
// local modification time in sortable form ("1993_06/Jun-03_21:49:08"), two blanks. A
// negative size (no file system gives one) is written as 0. Call load_local_zone() first.
void format_file_line_prefix(int64_t size, int64_t mtime_seconds, char* out);

}  // namespace scan
