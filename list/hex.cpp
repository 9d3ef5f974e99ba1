/*
 * Turns 64-byte records of an open file into hex view rows. Opening comes first, since it sets the
 * handle that the single-row and cached readers use. Display rows share one formatter, fed by a
 * one-record read or by the scanner's own block, while the cached reader skips formatting and
 * returns slices of an upper-cased block kept in HexFile.
 */
#include "list/hex.h"

#include "console/system.h"
#include "list/format.h"
#include "match/match.h"

namespace brimlow {

int64_t hex_line_count(int64_t length) {
    // Adds one for a partial last record, then takes it back on exact multiples: 65 gives 2, 128
    // gives 3 and then 2, and 0 falls to 0 and is raised to 1.
    int64_t lines = length / HEX_RECORD_BYTES + 1;
    if (length % HEX_RECORD_BYTES == 0) --lines;
    return lines == 0 ? 1 : lines;
}

bool open_hex_file(HexFile& s, const std::string& name) {
    if (s.FFF != 0) console::CloseFile(s.FFF);
    s.FFF = console::OpenBinary(name);
    s.LASTELEMENT = 0;  // the cached block belonged to the previous file
    // On failure the length, line count and width keep their earlier values, so go by the result.
    if (s.FFF == 0) return false;
    s.GETITINVARIABLE = console::FileLength(s.FFF);
    s.GETNUMOFHEXLINES = hex_line_count(s.GETITINVARIABLE);
    s.hex_number_width = static_cast<int64_t>(ADDCOMMAS(s.GETNUMOFHEXLINES).size());
    return true;
}

std::string format_hex_line(const char* bytes, int64_t offset) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string line(HEX_LINE_CHARS, ' ');
    char* chars = line.data();
    char* hex = chars + HEX_RECORD_BYTES + 1;
    for (int i = 0; i < HEX_RECORD_BYTES; ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        chars[i] = b == 0 ? ' ' : static_cast<char>(b);
        hex[2 * i] = kDigits[b >> 4];
        hex[2 * i + 1] = kDigits[b & 15];
    }
    // Characters fill 0..63, hex digits 65..192 and the offset 194..209; the blanks at 64 and 193
    // remain from the initial fill.
    char* where = hex + 2 * HEX_RECORD_BYTES + 1;
    const uint64_t value = static_cast<uint64_t>(offset);
    for (int i = 0; i < 16; ++i) where[i] = kDigits[(value >> (60 - 4 * i)) & 15];
    return line;
}

std::string GETHEXLINE(const HexFile& s, int64_t n) {
    char bytes[HEX_RECORD_BYTES];
    const int64_t offset = (n - 1) * HEX_RECORD_BYTES;
    console::ReadAt(s.FFF, offset, bytes, HEX_RECORD_BYTES);
    return format_hex_line(bytes, offset);
}

std::string_view HexLineScanner::line(int64_t n) {
    constexpr int64_t kBlock = HEX_CACHE_RECORDS * HEX_RECORD_BYTES;
    if (first_ == 0 || n < first_ || n >= first_ + HEX_CACHE_RECORDS) {
        block_.resize(static_cast<size_t>(kBlock));
        console::ReadAt(file_, (n - 1) * HEX_RECORD_BYTES, block_.data(), kBlock);
        first_ = n;
    }
    line_ = format_hex_line(block_.data() + (n - first_) * HEX_RECORD_BYTES,
                            (n - 1) * HEX_RECORD_BYTES);
    return line_;
}

std::string_view GETHEXLINECACHED(HexFile& s, int64_t n) {
    constexpr int64_t kBlock = HEX_CACHE_RECORDS * HEX_RECORD_BYTES;
    if (static_cast<int64_t>(s.GET1000ELEMENTS.size()) != kBlock) {
        s.GET1000ELEMENTS.assign(static_cast<size_t>(kBlock), 0);
        s.LASTELEMENT = 0;
    }
    if (n == 1) s.LASTELEMENT = 0;
    if (s.LASTELEMENT == 0 || n < s.LASTELEMENT || n - s.LASTELEMENT > HEX_CACHE_SERVES - 1) {
        console::ReadAt(s.FFF, (n - 1) * HEX_RECORD_BYTES, s.GET1000ELEMENTS.data(), kBlock);
        UCASE_XMM_inplace_NULL2SPC(s.GET1000ELEMENTS.data(), kBlock);
        s.LASTELEMENT = n;
    }
    return std::string_view(s.GET1000ELEMENTS.data() + (n - s.LASTELEMENT) * HEX_RECORD_BYTES,
                            HEX_RECORD_BYTES);
}

}  // namespace brimlow
