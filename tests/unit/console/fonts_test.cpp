// The font files the build installs beside the binaries: each font of the font table loads at
// its size, with the cell size documented in docs/fonts.md, sharp (no grey pixels) and
// with every code page 437 glyph present.
#include "app/fonts.h"

#include <gtest/gtest.h>

#include "console/font.h"
#include "console/system.h"
#include "tests/fonts_installed.h"

namespace {

// The cell each font of the font table gives, by its key.
struct Cell {
    const char* key;
    int width, height;
};

constexpr Cell kCells[] = {{"", 8, 16},  {"T", 16, 32}, {"F", 8, 16}, {"D", 16, 16},
                           {"S", 8, 16}, {"V", 8, 9},   {"C", 8, 16}, {"4", 16, 32},
                           {"8", 8, 8},  {"A", 6, 8},   {"J", 8, 19}};

const Cell* cell_of(const brimlow::FontRow& row) {
    for (const Cell& c : kCells)
        if (std::string(c.key) == row.key) return &c;
    return nullptr;
}

int count(const console::Font& f, uint8_t ch, bool (*pred)(uint8_t)) {
    int n = 0;
    for (int i = 0; i < f.width() * f.height(); ++i) n += pred(f.glyph(ch)[i]) ? 1 : 0;
    return n;
}

TEST(InstalledFonts, LoadSharpAtTheirTableSizeWithAllGlyphs) {
    const std::string dir = console::executable_dir();
    for (const brimlow::FontRow& e : brimlow::kFontTable) {
        SCOPED_TRACE(std::string(e.file) + " at " + std::to_string(e.size));
        const Cell* expected = cell_of(e);
        ASSERT_NE(expected, nullptr) << "no cell size for the font of key \"" << e.key << "\"";
        const std::string path = dir + "/" + e.file;
        if (!console::FileExists(path)) {
            if (brimlow::testing::missing_fonts_allowed()) GTEST_SKIP() << path << " not installed";
            FAIL() << path << " not installed (BRIMLOW_ALLOW_MISSING_FONTS=1 skips instead)";
        }
        const std::optional<console::Font> font = console::Font::load(path, e.size);
        ASSERT_TRUE(font.has_value());
        EXPECT_EQ(font->width(), expected->width);
        EXPECT_EQ(font->height(), expected->height);
        int grey = 0;
        for (int ch = 0; ch < 256; ++ch)
            grey += count(*font, static_cast<uint8_t>(ch),
                          [](uint8_t v) { return v != 0 && v != 255; });
        EXPECT_EQ(grey, 0);
        const int cell = font->width() * font->height();
        // Full block covers the cell; the shade glyphs and the smiley are neither empty nor full.
        EXPECT_EQ(count(*font, 219, [](uint8_t v) { return v == 255; }), cell);
        for (uint8_t ch : {uint8_t{1}, uint8_t{176}, uint8_t{'A'}}) {
            const int lit = count(*font, ch, [](uint8_t v) { return v == 255; });
            EXPECT_GT(lit, 0) << "glyph " << int(ch);
            EXPECT_LT(lit, cell) << "glyph " << int(ch);
        }
    }
}

}  // namespace
