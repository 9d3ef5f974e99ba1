// Fuzzes the exact search, the block upper-casing and the filter's record test.
// Input: first byte = needle length (mod 16), then the needle, then the haystack. Both are
// copied into buffers of exactly their size, so the address sanitizer sees any read outside.
//
// Checked: Vardex_Doublet returns the leftmost occurrence that a plain search finds;
// UCASE_XMM_inplace_NULL2SPC changes whole 16-byte blocks by the byte rule and leaves the
// tail; EXACTANDWILDCARDUNDERONEROOF without a wildcard agrees with the plain search.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "match/search_exact.h"
#include "match/match.h"
#include "match/ucase_detail.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t needle_size = std::min<size_t>(data[0] % 16, size - 1);
    const std::vector<char> needle(data + 1, data + 1 + needle_size);
    const std::vector<char> haystack(data + 1 + needle_size, data + size);
    const std::string_view h(haystack.data(), haystack.size());
    const std::string_view n(needle.data(), needle.size());

    const char* at =
        Vardex_Doublet(haystack.data(), needle.data(), static_cast<uint32_t>(haystack.size()),
                       static_cast<uint32_t>(needle.size()));
    const size_t want = h.find(n);
    if (want == std::string_view::npos ? at != nullptr : at != haystack.data() + want) {
        std::abort();
    }

    std::vector<char> block(haystack);
    UCASE_XMM_inplace_NULL2SPC(block.data(), static_cast<int64_t>(block.size()));
    const size_t whole = block.size() < 16 ? 0 : block.size() / 16 * 16;
    for (size_t i = 0; i < block.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(haystack[i]);
        const unsigned char want_byte = i < whole ? match_detail::ucase_byte(b) : b;
        if (static_cast<unsigned char>(block[i]) != want_byte) std::abort();
    }

    if (n.find('*') == std::string_view::npos && n.find('#') == std::string_view::npos) {
        const std::string nz = std::string(n) + '\0', hz = std::string(h) + '\0';
        const int64_t found = brimlow::EXACTANDWILDCARDUNDERONEROOF(0, nz, hz);
        if (found != (want != std::string_view::npos ? 1 : 0)) std::abort();
    }
    return 0;
}
