// Every occurrence of a literal in raw bytes as block upper-casing (UCASE_XMM_inplace_NULL2SPC)
// would see them, found without upper-casing the bytes: the first and last byte of each
// candidate compared with both of their raw forms, 64 or 32 positions at a time (AVX-512BW,
// AVX2) or one at a time, the whole literal only where both agree. The loop is chosen once from
// the processor; tests pin each loop in turn to hold all of them to the same answers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "match/match.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace brimlow::literal_scan {

enum class ScanLoop { Best, Avx2, Portable };

// The upper-casing of the records (UCASE_XMM_inplace_NULL2SPC) as a table, taken from the
// routine itself so the two can never differ.
inline const std::array<uint8_t, 256>& fold_table() {
    static const std::array<uint8_t, 256> table = [] {
        alignas(16) char bytes[256];
        for (int b = 0; b < 256; ++b) bytes[b] = static_cast<char>(b);
        UCASE_XMM_inplace_NULL2SPC(bytes, 256);
        std::array<uint8_t, 256> t{};
        for (int b = 0; b < 256; ++b) t[static_cast<size_t>(b)] = static_cast<uint8_t>(bytes[b]);
        return t;
    }();
    return table;
}

// An upper-cased literal with, for its first and last byte, the raw bytes that upper-case to
// them (at most two each). A literal holding a byte that nothing upper-cases to never occurs.
struct FoldedNeedle {
    std::string bytes;
    uint8_t first[2] = {0, 0}, last[2] = {0, 0};
    bool possible = true;

    explicit FoldedNeedle(std::string_view upper) : bytes(upper) {
        const auto& fold = fold_table();
        auto preimages = [&](uint8_t c, uint8_t out[2]) {
            int found = 0;
            for (int b = 0; b < 256; ++b)
                if (fold[static_cast<size_t>(b)] == c)
                    out[found++ < 1 ? 0 : 1] = static_cast<uint8_t>(b);
            if (found == 1) out[1] = out[0];
            return found > 0;
        };
        for (char c : bytes) {
            bool any = false;
            for (int b = 0; b < 256 && !any; ++b)
                any = fold[static_cast<size_t>(b)] == static_cast<uint8_t>(c);
            possible = possible && any;
        }
        if (!bytes.empty() && possible) {
            preimages(static_cast<uint8_t>(bytes.front()), first);
            preimages(static_cast<uint8_t>(bytes.back()), last);
        }
    }
    // Whether raw bytes h[0, n) upper-case to the literal.
    bool matches_at(const unsigned char* h) const {
        const auto& fold = fold_table();
        for (size_t k = 0; k < bytes.size(); ++k)
            if (fold[h[k]] != static_cast<uint8_t>(bytes[k])) return false;
        return true;
    }
};

// Calls on_hit(p) for every start p of the literal inside h[0, size), in increasing order.
template <class OnHit>
void find_all_portable(const unsigned char* h, int64_t size, const FoldedNeedle& needle,
                       OnHit&& on_hit) {
    const int64_t n = static_cast<int64_t>(needle.bytes.size());
    const auto& fold = fold_table();
    const auto first = static_cast<uint8_t>(needle.bytes.front());
    for (int64_t p = 0; p + n <= size; ++p)
        if (fold[h[p]] == first && needle.matches_at(h + p)) on_hit(p);
}

#if defined(__x86_64__)
// 32 candidate starts at a time: the first and the last byte compared as vectors with both of
// their raw forms, the whole literal only where both agree.
template <class OnHit>
__attribute__((target("avx2"))) void find_all_avx2(const unsigned char* h, int64_t size,
                                                   const FoldedNeedle& needle, OnHit&& on_hit) {
    const int64_t n = static_cast<int64_t>(needle.bytes.size());
    const __m256i f0 = _mm256_set1_epi8(static_cast<char>(needle.first[0]));
    const __m256i f1 = _mm256_set1_epi8(static_cast<char>(needle.first[1]));
    const __m256i l0 = _mm256_set1_epi8(static_cast<char>(needle.last[0]));
    const __m256i l1 = _mm256_set1_epi8(static_cast<char>(needle.last[1]));
    int64_t i = 0;
    for (; i + n - 1 + 32 <= size; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + i + n - 1));
        const __m256i fa = _mm256_or_si256(_mm256_cmpeq_epi8(a, f0), _mm256_cmpeq_epi8(a, f1));
        const __m256i lb = _mm256_or_si256(_mm256_cmpeq_epi8(b, l0), _mm256_cmpeq_epi8(b, l1));
        uint32_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(fa, lb)));
        while (mask != 0) {
            const int64_t p = i + __builtin_ctz(mask);
            if (needle.matches_at(h + p)) on_hit(p);
            mask &= mask - 1;
        }
    }
    if (i < size) find_all_portable(h + i, size - i, needle, [&](int64_t p) { on_hit(i + p); });
}

// The same 64 candidate starts at a time with byte masks.
template <class OnHit>
__attribute__((target("avx512f,avx512bw"))) void find_all_avx512(const unsigned char* h,
                                                                 int64_t size,
                                                                 const FoldedNeedle& needle,
                                                                 OnHit&& on_hit) {
    const int64_t n = static_cast<int64_t>(needle.bytes.size());
    const __m512i f0 = _mm512_set1_epi8(static_cast<char>(needle.first[0]));
    const __m512i f1 = _mm512_set1_epi8(static_cast<char>(needle.first[1]));
    const __m512i l0 = _mm512_set1_epi8(static_cast<char>(needle.last[0]));
    const __m512i l1 = _mm512_set1_epi8(static_cast<char>(needle.last[1]));
    int64_t i = 0;
    for (; i + n - 1 + 64 <= size; i += 64) {
        const __m512i a = _mm512_loadu_si512(h + i);
        const __m512i b = _mm512_loadu_si512(h + i + n - 1);
        uint64_t mask = (_mm512_cmpeq_epi8_mask(a, f0) | _mm512_cmpeq_epi8_mask(a, f1)) &
                        (_mm512_cmpeq_epi8_mask(b, l0) | _mm512_cmpeq_epi8_mask(b, l1));
        while (mask != 0) {
            const int64_t p = i + __builtin_ctzll(mask);
            if (needle.matches_at(h + p)) on_hit(p);
            mask &= mask - 1;
        }
    }
    if (i < size) find_all_portable(h + i, size - i, needle, [&](int64_t p) { on_hit(i + p); });
}

inline bool has_avx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
inline bool has_avx512bw() {
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return has;
}
#endif

// The loop find_all uses (tests pin each in turn).
inline ScanLoop scan_loop = ScanLoop::Best;

// Makes find_all use `loop` from now on (Best: the fastest the processor has).
inline void use_scan_loop(ScanLoop loop) { scan_loop = loop; }

template <class OnHit>
void find_all(const unsigned char* h, int64_t size, const FoldedNeedle& needle, OnHit&& on_hit) {
    const int64_t n = static_cast<int64_t>(needle.bytes.size());
    if (!needle.possible || n < 1 || n > size) return;
#if defined(__x86_64__)
    if (scan_loop == ScanLoop::Best && has_avx512bw())
        return find_all_avx512(h, size, needle, on_hit);
    if (scan_loop != ScanLoop::Portable && has_avx2())
        return find_all_avx2(h, size, needle, on_hit);
#endif
    find_all_portable(h, size, needle, on_hit);
}

}  // namespace brimlow::literal_scan
