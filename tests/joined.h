// Texts the tests make from parts ("d", std::to_string(3), "/f" gives "d3/f"), appended one
// after the other: GCC 12 misreads `"d" + std::to_string(3)` at -O3 as an overlapping copy (a
// false -Wrestrict, its bug 105329), so the tests join their names and texts with this instead.
#pragma once

#include <string>

namespace brimlow::testing {

template <typename... Parts>
std::string joined(const Parts&... parts) {
    std::string text;
    (text += ... += parts);
    return text;
}

}  // namespace brimlow::testing
