/*
 * Builds the fixed-width text before the path in a file-walk line: size, size class, then the
 * time, first made as a system stamp and then rearranged into the sortable form.
 */
#include "scan/tree_line.h"

#include <cstring>

#include "scan/scan.h"
#include "scan/stamp.h"

namespace scan {
namespace {

void put_size_field(char* out, uint64_t size) {
    uint64_t rest = size % 1000000000000000ULL;  // the 15 digits the field has room for
    // Filled from the last digit back: 4096 puts 096 in group 4 (offset 16) and 004 in group 3
    // (offset 12); the rest become 000.
    for (int group = 4; group >= 0; --group) {
        char* digits = out + group * 4;
        for (int i = 2; i >= 0; --i) {
            digits[i] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        }
        if (group < 4) digits[3] = ',';
    }
}

const char* size_class(uint64_t size) {
    // Counts decimal digits, not powers of 1024: 999999 is [KB], 1000000 is [MB].
    int digits = 1;
    for (uint64_t v = size; v >= 10; v /= 10) ++digits;
    if (digits >= 13) return "[TB]";
    if (digits >= 10) return "[GB]";
    if (digits >= 7) return "[MB]";
    if (digits >= 4) return "[KB]";
    return " [B]";
}

}  // namespace

void format_file_line_prefix(int64_t size, int64_t mtime_seconds, char* out) {
    const uint64_t bytes = size < 0 ? 0 : static_cast<uint64_t>(size);
    put_size_field(out + TREE_LINE_SIZE, bytes);
    out[TREE_LINE_SIZE + TREE_LINE_SIZE_BYTES] = ' ';
    std::memcpy(out + TREE_LINE_CLASS, size_class(bytes), TREE_LINE_CLASS_BYTES);
    std::memcpy(out + TREE_LINE_CLASS + TREE_LINE_CLASS_BYTES, "  ", 2);
    char stamp[STAMP_BYTES];
    format_stamp(mtime_seconds, stamp);
    sortable_stamp(stamp, out + TREE_LINE_TIME);
    std::memcpy(out + TREE_LINE_TIME + SORTABLE_STAMP_BYTES, "  ", 2);
}

}  // namespace scan
