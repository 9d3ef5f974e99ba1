// Digits grouped by threes with commas ("1,234,567"), written out for the tests so that they
// compare the program's numbers with a formatting of their own.
#pragma once

#include <cstdint>
#include <string>

namespace brimlow::testing {

inline std::string grouped(int64_t n) {
    const std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out = n < 0 ? "-" : "";
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

}  // namespace brimlow::testing
