// A console font: the 256 code page 437 glyphs as coverage bitmaps of one cell size.
// Loaded from a TrueType file with FreeType at a pixel size, or the built-in 8x16 font that
// is in use until the program picks another. Glyphs a file lacks come from the built-in font.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace console {

class Font {
public:
    // The compiled-in 8x16 code page 437 font.
    static const Font& builtin();
    // Loads a TrueType font at `pixel_size` (the em height in pixels). Empty for a file that
    // is missing, empty, not a font, or not usable as a monospaced cell font. Threads may load
    // fonts at the same time.
    static std::optional<Font> load(const std::string& path, int pixel_size);

    int width() const { return width_; }
    int height() const { return height_; }
    // width() * height() coverage bytes (0 background .. 255 foreground), row by row.
    const uint8_t* glyph(uint8_t ch) const { return &pixels_[size_t(ch) * width_ * height_]; }

private:
    Font(int width, int height) : width_(width), height_(height), pixels_(256 * width * height) {}
    uint8_t* glyph_mut(uint8_t ch) { return &pixels_[size_t(ch) * width_ * height_]; }
    int width_ = 8, height_ = 16;
    std::vector<uint8_t> pixels_;
};

}  // namespace console
