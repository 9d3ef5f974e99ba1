// Upper-casing of a memory block in place, NUL bytes to spaces, 16 bytes at a time.
#include "match/match.h"
#include "match/ucase_detail.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace match_detail {

void ucase_blocks_portable(unsigned char* buffer, int64_t blocks) {
    for (int64_t i = 0; i < blocks * 16; ++i) buffer[i] = ucase_byte(buffer[i]);
}

}  // namespace match_detail

void UCASE_XMM_inplace_NULL2SPC(char* buffer, int64_t length) {
    if (length < 16) return;
    const int64_t blocks = length / 16;
#if defined(__SSE2__)
    // Bytes read as signed: 'a'-'z' are the ones > 0x60 and < 0x7B, 0x80-0xFF the negative ones.
    // Lower-case letters lose bit 0x20; NUL and the negative bytes gain it.
    const __m128i below_a = _mm_set1_epi8(0x60);
    const __m128i above_z = _mm_set1_epi8(0x7B);
    const __m128i zero = _mm_setzero_si128();
    const __m128i bit = _mm_set1_epi8(0x20);
    auto* p = reinterpret_cast<__m128i*>(buffer);
    for (int64_t k = 0; k < blocks; ++k) {
        const __m128i x = _mm_loadu_si128(p + k);
        const __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(x, below_a), _mm_cmplt_epi8(x, above_z));
        const __m128i gain = _mm_or_si128(_mm_cmplt_epi8(x, zero), _mm_cmpeq_epi8(x, zero));
        const __m128i y =
            _mm_or_si128(_mm_andnot_si128(_mm_and_si128(lower, bit), x), _mm_and_si128(gain, bit));
        _mm_storeu_si128(p + k, y);
    }
#else
    match_detail::ucase_blocks_portable(reinterpret_cast<unsigned char*>(buffer), blocks);
#endif
}
