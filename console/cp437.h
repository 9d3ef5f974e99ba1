// Code page 437: the glyph of each byte as a Unicode code point.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace console {

extern const std::array<char32_t, 256> kCp437;
void append_utf8(std::string& out, char32_t cp);
std::string cp437_to_utf8(std::string_view bytes);

}  // namespace console
