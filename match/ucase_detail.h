// The per-byte rule of UCASE_XMM_inplace_NULL2SPC and its portable block loop, visible so that
// tests can hold the vector code against them.
#pragma once

#include <cstdint>

namespace match_detail {

// 'a'-'z' to 'A'-'Z', NUL to a space, 0x80-0xFF with bit 0x20 set, every other byte unchanged.
constexpr unsigned char ucase_byte(unsigned char b) {
    if (b >= 'a' && b <= 'z') return static_cast<unsigned char>(b - 0x20);
    if (b == 0) return ' ';
    if (b >= 0x80) return static_cast<unsigned char>(b | 0x20);
    return b;
}

// Applies ucase_byte to the first `blocks` x 16 bytes; what non-x86 builds run.
void ucase_blocks_portable(unsigned char* buffer, int64_t blocks);

}  // namespace match_detail
