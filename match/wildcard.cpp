// Whole-text wildcard matching ('*' any run, '#' one byte), with and without ASCII case folding.
//
// One iterative procedure with a single resume point: the latest '*' run seen. Bytes swallowed
// by an earlier '*' are never given back; for patterns made only of literals, '#' and '*' that
// loses no match, so the answer is exactly "does the text belong to the pattern's language",
// at worst in pattern length x text length comparisons.
#include <cstring>

#include "match/match.h"

namespace {

using Byte = unsigned char;

constexpr Byte kStar = '*';
constexpr Byte kOne = '#';

template <bool Fold>
inline Byte fold(Byte b) {
    if constexpr (Fold) {
        return static_cast<Byte>(b - 'a') < 26 ? static_cast<Byte>(b - 0x20) : b;
    } else {
        return b;
    }
}

// One pattern byte against one text byte: '#' takes any byte, else equal after folding. A text
// byte is never NUL here, so a pattern that has ended (NUL) never matches.
template <bool Fold>
inline bool accepts(Byte p, Byte t) {
    return p == kOne || fold<Fold>(p) == fold<Fold>(t);
}

inline const Byte* skip_stars(const Byte* p) {
    while (*p == kStar) ++p;
    return p;
}

// The pattern from `p` on holds no '*' and is `m` >= 1 bytes long, and a '*' stands just before
// it: the text from `t` matches when its last m bytes match those m pattern bytes. Compared from
// the end, where file names differ most.
template <bool Fold>
int32_t match_star_tail(const Byte* p, size_t m, const Byte* t) {
    const size_t n = std::strlen(reinterpret_cast<const char*>(t));
    if (n < m) return 0;
    const Byte* end = t + n - m;
    for (size_t k = m; k-- > 0;) {
        if (!accepts<Fold>(p[k], end[k])) return 0;
    }
    return 1;
}

template <bool Fold>
int32_t wildcard_match(const Byte* p, const Byte* t) {
    // Before the first '*': byte by byte, the first mismatch decides.
    for (;;) {
        if (*t == 0) return *skip_stars(p) == 0;
        if (*p == kStar) break;
        if (!accepts<Fold>(*p, *t)) return 0;
        ++p;
        ++t;
    }

    // At a '*' with text left.
    p = skip_stars(p);
    if (*p == 0) return 1;

    // Common case (the file-type patterns "*.EXT"): nothing but one last '*' run, so only the
    // end of the text can match what follows it.
    size_t m = 0;
    while (p[m] != 0 && p[m] != kStar) ++m;
    if (p[m] == 0) return match_star_tail<Fold>(p, m, t);

    // General case: the latest '*' run is the resume point (P0, T0). On a mismatch it swallows
    // one more text byte and the compare starts over from P0.
    const Byte* p0 = p;
    const Byte* t0 = t;
    for (;;) {
        if (*p == kStar) {
            p = skip_stars(p);
            if (*p == 0) return 1;
            p0 = p;
            t0 = t;
        } else if (accepts<Fold>(*p, *t)) {
            ++p;
            ++t;
            if (*t == 0) return *skip_stars(p) == 0;
        } else {
            // A start whose first byte the byte at P0 cannot take would fail at once: skip it.
            ++t0;
            if (*p0 != kOne) {
                while (*t0 != 0 && !accepts<Fold>(*p0, *t0)) ++t0;
            }
            if (*t0 == 0) return 0;
            p = p0;
            t = t0;
        }
    }
}

}  // namespace

int32_t Mirovka_Wildcard_CaseInsensitive(const char* wildcard, const char* text) {
    return wildcard_match<true>(reinterpret_cast<const Byte*>(wildcard),
                                reinterpret_cast<const Byte*>(text));
}

int32_t Mirovka_Wildcard_CaseSensitive(const char* wildcard, const char* text) {
    return wildcard_match<false>(reinterpret_cast<const Byte*>(wildcard),
                                 reinterpret_cast<const Byte*>(text));
}
