// Exact substring search with a two-byte pre-test.
//
// Every candidate start is first tested on the needle's first two bytes as one 16-bit unit; that
// pair test rejects almost every position, and only the survivors compare the rest of the needle.
// On x86-64 the pair test is made for 16 candidates at once (two overlapping SSE2 loads); the
// leftmost survivor that holds the whole needle is the answer either way.
#include <cstring>

#include "match/match.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Does the needle's tail (bytes 2 .. n-1) follow at `at`?
inline bool tail_equal(const char* at, const char* needle, uint64_t n) {
    return n == 2 || std::memcmp(at + 2, needle + 2, n - 2) == 0;
}

}  // namespace

const char* Vardex_Doublet(const char* haystack, const char* needle, uint32_t haystackLength,
                           uint32_t needleLength) {
    const uint64_t h = haystackLength;
    const uint64_t n = needleLength;
    if (h < n) return nullptr;
    if (n == 0) return haystack;
    if (n == 1) return static_cast<const char*>(std::memchr(haystack, needle[0], h));

    const uint64_t last = h - n;  // the last candidate start
    uint64_t i = 0;

#if defined(__SSE2__)
    // A block tests candidates i .. i+15 and reads bytes i .. i+16, all inside the haystack.
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i second = _mm_set1_epi8(needle[1]);
    auto pair_hits = [&](uint64_t at) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(haystack + at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(haystack + at + 1));
        return static_cast<uint32_t>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, second))));
    };
    auto leftmost = [&](uint64_t at, uint32_t hits) -> const char* {
        for (; hits != 0; hits &= hits - 1) {
            const uint64_t start = at + static_cast<uint64_t>(__builtin_ctz(hits));
            if (tail_equal(haystack + start, needle, n)) return haystack + start;
        }
        return nullptr;
    };
    for (; i + 17 <= h && i <= last; i += 16) {
        uint32_t hits = pair_hits(i);
        if (last - i < 15) hits &= (1u << (last - i + 1)) - 1;  // no start past `last`
        if (const char* found = leftmost(i, hits)) return found;
    }
    // The starts left over (fewer than 16) in one more block that ends with the haystack's
    // last byte; it overlaps starts already tested, which are masked out.
    if (i <= last && h >= 17) {
        const uint64_t at = h - 17;
        uint32_t hits = pair_hits(at) >> (i - at) << (i - at);
        hits &= (1u << (last - at + 1)) - 1;
        return leftmost(at, hits);
    }
#endif

    uint16_t pair;
    std::memcpy(&pair, needle, 2);
    for (; i <= last; ++i) {
        uint16_t here;
        std::memcpy(&here, haystack + i, 2);
        if (here == pair && tail_equal(haystack + i, needle, n)) return haystack + i;
    }
    return nullptr;
}
