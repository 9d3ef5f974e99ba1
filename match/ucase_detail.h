// The per-byte rule of UCASE_XMM_inplace_NULL2SPC and its block loops, visible so that tests
// can hold each vector loop against the rule whichever one the processor would pick.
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

// Each applies ucase_byte to the first `blocks` x 16 bytes. The portable loop is what builds
// without SSE2 run; the AVX2 one may only be called when cpu_has_avx2().
void ucase_blocks_portable(unsigned char* buffer, int64_t blocks);
#if defined(__SSE2__)
void ucase_blocks_sse2(unsigned char* buffer, int64_t blocks);
void ucase_blocks_avx2(unsigned char* buffer, int64_t blocks);
bool cpu_has_avx2();
#endif

}  // namespace match_detail
