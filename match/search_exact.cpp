/*
 * Checks that both texts end in NUL, then hands the pair to the wildcard matcher or to the
 * cheapest substring search for the needle's length.
 */
#include "match/search_exact.h"

#include <cstring>
#include <limits>

#include "match/match.h"

namespace brimlow {

int64_t EXACTANDWILDCARDUNDERONEROOF(int64_t wildcardFlag, std::string_view needle,
                                     std::string_view haystack) {
    // The empty() tests come first because back() on an empty view is undefined.
    if (needle.empty() || haystack.empty() || needle.back() != '\0' || haystack.back() != '\0') {
        return 0;
    }
    if (wildcardFlag != 0) return Mirovka_Wildcard_CaseSensitive(needle.data(), haystack.data());

    const size_t n = needle.size() - 1;
    const size_t h = haystack.size() - 1;
    if (n == 0) return 1;
    if (n == 1) return std::memchr(haystack.data(), needle[0], h) != nullptr ? 1 : 0;
    // Narrowing a larger h would drop its high bits: 2^32 + 5 would search only 5 bytes.
    if (h > std::numeric_limits<uint32_t>::max()) {  // beyond what one search call can span
        return haystack.substr(0, h).find(needle.substr(0, n)) != std::string_view::npos ? 1 : 0;
    }
    return Vardex_Doublet(haystack.data(), needle.data(), static_cast<uint32_t>(h),
                          static_cast<uint32_t>(n)) != nullptr
               ? 1
               : 0;
}

}  // namespace brimlow
