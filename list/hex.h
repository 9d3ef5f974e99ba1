// The hex view's lines: line n of a file covers its bytes (n - 1) x 64 .. (n - 1) x 64 + 63;
// bytes past the end read as 0. Lines are never stored: the view keeps the open file (FFF) and
// its line count, and formats the rows on screen on demand.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "state/state.h"

namespace brimlow {

inline constexpr int64_t HEX_RECORD_BYTES = 64;
inline constexpr int64_t HEX_LINE_CHARS = 210;
// Records read at a time by the forward scans: the cached reader's block (it serves 4,000 of
// them from each read), the searches' scanner and the filter's block.
inline constexpr int64_t HEX_CACHE_RECORDS = 10000;
inline constexpr int64_t HEX_CACHE_SERVES = 4000;

// Hex lines of a file of `length` bytes: one per started 64 bytes, and one for an empty file.
int64_t hex_line_count(int64_t length);

// Closes the previous file (FFF, if any) and opens `name` for the hex view: FFF, its length
// GETITINVARIABLE, its line count GETNUMOFHEXLINES and that count's width hex_number_width.
// Only a regular file opens, without blocking; false (and FFF 0) when it cannot be opened.
bool open_hex_file(HexFile& s, const std::string& name);

// Display line n of the hex view, 210 characters: the 64 bytes as characters (a NUL as a
// blank, every other byte as it is), a blank, the 64 bytes as upper-case hex digit pairs, a
// blank, and the line's offset (n - 1) x 64 as 16 upper-case hex digits. Reads 64 bytes of FFF.
std::string GETHEXLINE(const HexFile& s, int64_t n);

// The display line of 64 record bytes that start at byte offset `offset`, as GETHEXLINE forms
// it.
std::string format_hex_line(const char* bytes, int64_t offset);

// Hex lines for scans that go forward through the file (the searches): records read 10,000 at
// a time, so a run over millions of lines costs one read per block instead of one per line. A
// line before the block, or past it, reads the block again from that line. The lines show
// the file as the block read it.
class HexLineScanner {
public:
    explicit HexLineScanner(int32_t file) : file_(file) {}
    // Display line n (1-based); valid until the next call.
    std::string_view line(int64_t n);

private:
    int32_t file_;
    std::string block_;
    int64_t first_ = 0;  // the line whose bytes begin the block; 0: none read
    std::string line_;
};

// The 64 data bytes of line n upper-cased with NULs as blanks (UCASE_XMM_inplace_NULL2SPC),
// for forward scans of the whole file from line 1: one read of 10,000 records into
// GET1000ELEMENTS serves lines LASTELEMENT .. LASTELEMENT + 3999. Line 1 starts afresh; a
// line outside what the block serves reads the block again from that line. The view stays
// valid until the next call.
std::string_view GETHEXLINECACHED(HexFile& s, int64_t n);

}  // namespace brimlow
