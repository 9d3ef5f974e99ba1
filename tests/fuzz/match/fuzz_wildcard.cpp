// Fuzzes both wildcard matchers. Input: pattern, a 0x00 byte, text (the text ends at its own
// first NUL, as callers' texts do). Each side is copied into a buffer of exactly its size plus
// the terminating NUL, so the address sanitizer sees any read past it.
//
// Checked: the answer is 0 or 1; it equals a dynamic-programming reference (for sizes where
// that is cheap); and the case-insensitive answer equals the case-sensitive answer on ASCII
// upper-cased copies of both.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "match/match.h"

namespace {

std::unique_ptr<char[]> terminated(const uint8_t* data, size_t size) {
    auto buf = std::make_unique<char[]>(size + 1);
    if (size > 0) std::memcpy(buf.get(), data, size);
    buf[size] = '\0';
    return buf;
}

unsigned char upper(unsigned char b) {
    return b >= 'a' && b <= 'z' ? b - 32 : b;
}

int32_t reference(const char* p, const char* t, bool fold) {
    const size_t pn = std::strlen(p), tn = std::strlen(t);
    std::vector<char> prev(tn + 1, 0), cur(tn + 1, 0);
    prev[0] = 1;
    for (size_t i = 0; i < pn; ++i) {
        const unsigned char pc = static_cast<unsigned char>(p[i]);
        cur[0] = pc == '*' && prev[0];
        for (size_t j = 1; j <= tn; ++j) {
            const unsigned char tc = static_cast<unsigned char>(t[j - 1]);
            if (pc == '*') {
                cur[j] = prev[j] || cur[j - 1];
            } else if (fold) {
                cur[j] = prev[j - 1] && (pc == '#' || upper(pc) == upper(tc));
            } else {
                cur[j] = prev[j - 1] && (pc == '#' || pc == tc);
            }
        }
        prev.swap(cur);
    }
    return prev[tn];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t pattern_size = split == nullptr ? size : static_cast<size_t>(split - data);
    const size_t text_offset = split == nullptr ? size : pattern_size + 1;
    auto pattern = terminated(data, pattern_size);
    auto text = terminated(data + text_offset, size - text_offset);

    const int32_t folded = Mirovka_Wildcard_CaseInsensitive(pattern.get(), text.get());
    const int32_t exact = Mirovka_Wildcard_CaseSensitive(pattern.get(), text.get());
    if ((folded != 0 && folded != 1) || (exact != 0 && exact != 1)) std::abort();
    if (exact == 1 && folded == 0) std::abort();

    if (std::strlen(pattern.get()) * std::strlen(text.get()) <= 1'000'000) {
        if (folded != reference(pattern.get(), text.get(), true)) std::abort();
        if (exact != reference(pattern.get(), text.get(), false)) std::abort();
    }

    std::string up_pattern(pattern.get()), up_text(text.get());
    for (char& c : up_pattern) c = static_cast<char>(upper(static_cast<unsigned char>(c)));
    for (char& c : up_text) c = static_cast<char>(upper(static_cast<unsigned char>(c)));
    if (folded != Mirovka_Wildcard_CaseSensitive(up_pattern.c_str(), up_text.c_str())) {
        std::abort();
    }
    return 0;
}
