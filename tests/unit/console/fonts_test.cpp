// The font files the build installs beside the binaries: each name loads at the size the
// program asks for, with the cell size documented in docs/fonts.md, sharp (no grey pixels) and
// with every code page 437 glyph present.
#include <gtest/gtest.h>

#include "console/font.h"
#include "console/system.h"
#include "tests/fonts_installed.h"

namespace {

struct Entry {
    const char* file;
    int size;
    int width, height;
};

constexpr Entry kFonts[] = {
    {"MxPlus_ToshibaTxL2_8x16.ttf", 16, 8, 16}, {"MxPlus_ToshibaTxL2_8x16.ttf", 32, 16, 32},
    {"Mx437_FMTowns_re_8x16.ttf", 16, 8, 16},   {"Mx437_FMTowns_re_8x16-2x.ttf", 16, 16, 16},
    {"Mx437_CL_Stingray_8x16.ttf", 16, 8, 16},  {"Px437_DOS-V_re_JPN12.ttf", 12, 8, 9},
    {"Px437_CompaqThin_8x16.ttf", 16, 8, 16},   {"Px437_Cordata_PPC-400.ttf", 32, 16, 32},
    {"Mx437_ToshibaTxL2_8x8.ttf", 8, 8, 8},     {"Px437_Portfolio_6x8.ttf", 8, 6, 8},
    {"Mx437_DOS-V_re_JPN24.ttf", 24, 8, 19},
};

int count(const console::Font& f, uint8_t ch, bool (*pred)(uint8_t)) {
    int n = 0;
    for (int i = 0; i < f.width() * f.height(); ++i) n += pred(f.glyph(ch)[i]) ? 1 : 0;
    return n;
}

TEST(InstalledFonts, LoadSharpAtTheirTableSizeWithAllGlyphs) {
    const std::string dir = console::executable_dir();
    for (const Entry& e : kFonts) {
        SCOPED_TRACE(std::string(e.file) + " at " + std::to_string(e.size));
        const std::string path = dir + "/" + e.file;
        if (!console::FileExists(path)) {
            if (brimlow::testing::missing_fonts_allowed()) GTEST_SKIP() << path << " not installed";
            FAIL() << path << " not installed (BRIMLOW_ALLOW_MISSING_FONTS=1 skips instead)";
        }
        const std::optional<console::Font> font = console::Font::load(path, e.size);
        ASSERT_TRUE(font.has_value());
        EXPECT_EQ(font->width(), e.width);
        EXPECT_EQ(font->height(), e.height);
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
