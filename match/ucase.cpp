// Upper-casing of a memory block in place, NUL bytes to spaces, in whole 16-byte blocks.
//
// On x86-64 the blocks go through SSE2 (always present there), or two at a time through AVX2
// where the processor has it; elsewhere through per-byte code. All three give the same bytes.
#include "match/match.h"
#include "match/ucase_detail.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace match_detail {

void ucase_blocks_portable(unsigned char* buffer, int64_t blocks) {
    for (int64_t i = 0; i < blocks * 16; ++i) buffer[i] = ucase_byte(buffer[i]);
}

#if defined(__SSE2__)

// Per byte, read as signed: x + 0x1F takes 'a'-'z' to -128..-103 and every other byte above
// -103, so one compare finds the letters; NUL and 0x80-0xFF are the bytes not above 0. Those
// gain bit 0x20, then the letters lose it (they all have it). The masks are built as "not a
// letter" and "above 0" so that no operand needs copying first; the constants are made opaque
// to the compiler so that it keeps the compares as written instead of turning them around into
// a compare and a negation (one instruction more per block).
void ucase_blocks_sse2(unsigned char* buffer, int64_t blocks) {
    __m128i to_letters = _mm_set1_epi8(0x1F);
    __m128i last_letter = _mm_set1_epi8(-128 + 25);
    __m128i zero = _mm_setzero_si128();
    __m128i bit = _mm_set1_epi8(0x20);
    __asm__("" : "+x"(to_letters), "+x"(last_letter), "+x"(zero), "+x"(bit));
    auto convert = [&](__m128i x) {
        const __m128i not_letter = _mm_cmpgt_epi8(_mm_add_epi8(x, to_letters), last_letter);
        const __m128i above_zero = _mm_cmpgt_epi8(x, zero);
        return _mm_xor_si128(_mm_or_si128(x, _mm_andnot_si128(above_zero, bit)),
                             _mm_andnot_si128(not_letter, bit));
    };
    auto* p = reinterpret_cast<__m128i*>(buffer);
    int64_t k = 0;
    for (; k + 4 <= blocks; k += 4) {  // four blocks per round keep the vector units busy
        const __m128i a = _mm_loadu_si128(p + k), b = _mm_loadu_si128(p + k + 1);
        const __m128i c = _mm_loadu_si128(p + k + 2), d = _mm_loadu_si128(p + k + 3);
        _mm_storeu_si128(p + k, convert(a));
        _mm_storeu_si128(p + k + 1, convert(b));
        _mm_storeu_si128(p + k + 2, convert(c));
        _mm_storeu_si128(p + k + 3, convert(d));
    }
    for (; k < blocks; ++k) _mm_storeu_si128(p + k, convert(_mm_loadu_si128(p + k)));
}

namespace {

__attribute__((target("avx2"))) inline __m256i ucase_32(__m256i x, __m256i to_letters,
                                                        __m256i last_letter, __m256i zero,
                                                        __m256i bit) {
    const __m256i not_letter = _mm256_cmpgt_epi8(_mm256_add_epi8(x, to_letters), last_letter);
    const __m256i above_zero = _mm256_cmpgt_epi8(x, zero);
    return _mm256_xor_si256(_mm256_or_si256(x, _mm256_andnot_si256(above_zero, bit)),
                            _mm256_andnot_si256(not_letter, bit));
}

}  // namespace

// The same steps on 32 bytes (two blocks) at a time; an odd last block goes through SSE2.
__attribute__((target("avx2"))) void ucase_blocks_avx2(unsigned char* buffer, int64_t blocks) {
    __m256i to_letters = _mm256_set1_epi8(0x1F);
    __m256i last_letter = _mm256_set1_epi8(-128 + 25);
    __m256i zero = _mm256_setzero_si256();
    __m256i bit = _mm256_set1_epi8(0x20);
    __asm__("" : "+x"(to_letters), "+x"(last_letter), "+x"(zero), "+x"(bit));
    auto* p = reinterpret_cast<__m256i*>(buffer);
    const int64_t pairs = blocks / 2;
    int64_t k = 0;
    for (; k + 2 <= pairs; k += 2) {
        const __m256i a = _mm256_loadu_si256(p + k), b = _mm256_loadu_si256(p + k + 1);
        _mm256_storeu_si256(p + k, ucase_32(a, to_letters, last_letter, zero, bit));
        _mm256_storeu_si256(p + k + 1, ucase_32(b, to_letters, last_letter, zero, bit));
    }
    for (; k < pairs; ++k) {
        _mm256_storeu_si256(
            p + k, ucase_32(_mm256_loadu_si256(p + k), to_letters, last_letter, zero, bit));
    }
    if (blocks % 2 != 0) ucase_blocks_sse2(buffer + (blocks - 1) * 16, 1);
}

bool cpu_has_avx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

#endif

}  // namespace match_detail

void UCASE_XMM_inplace_NULL2SPC(char* buffer, int64_t length) {
    if (length < 16) return;
    const int64_t blocks = length / 16;
    auto* bytes = reinterpret_cast<unsigned char*>(buffer);
#if defined(__SSE2__)
    if (match_detail::cpu_has_avx2()) {
        match_detail::ucase_blocks_avx2(bytes, blocks);
    } else {
        match_detail::ucase_blocks_sse2(bytes, blocks);
    }
#else
    match_detail::ucase_blocks_portable(bytes, blocks);
#endif
}
