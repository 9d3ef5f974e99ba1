// The compositor's pixels: every glyph pixel shows the foreground where the glyph is lit, the
// background where it is not, and a mix in between, for fonts of several cell widths (the
// two-tone fast path works four pixels at a time, with a tail for widths like 6).
#include "console/compositor.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "console/font.h"
#include "console/system.h"
#include "console/text_screen.h"
#include "tests/fonts_installed.h"

namespace {

uint32_t pack(console::Rgb c) {
    return (uint32_t{c.red} << 16) | (uint32_t{c.green} << 8) | c.blue;
}

// Checks every pixel of a 32 x 8 screen holding all 256 bytes in changing colours.
void check_all_glyphs(const console::Font& font) {
    console::TextScreen screen(32, 8);
    screen.set_control_characters(false);
    for (int ch = 0; ch < 256; ++ch) {
        screen.set_colors(ch % 16, (ch / 16 + 3) % 16);
        screen.locate(ch / 32 + 1, ch % 32 + 1);
        screen.print(std::string(1, static_cast<char>(ch)), false);
    }
    console::Palette palette;
    palette.set(5, 10, 200, 30);  // not a VGA colour, so channels mix unevenly
    console::Compositor compositor;
    compositor.compose(screen, palette, font);
    const console::Compositor::Span span = compositor.bounds();
    ASSERT_EQ(span.first, 0);
    ASSERT_EQ(span.last, 8 * font.height() - 1);
    ASSERT_EQ(compositor.width(), 32 * font.width());

    int wrong = 0;
    for (int ch = 0; ch < 256; ++ch) {
        const console::Cell& cell = screen.cell(ch / 32 + 1, ch % 32 + 1);
        const console::Rgb fg = palette.get(cell.fg), bg = palette.get(cell.bg);
        const uint8_t* glyph = font.glyph(static_cast<uint8_t>(ch));
        for (int y = 0; y < font.height(); ++y)
            for (int x = 0; x < font.width(); ++x) {
                const int px = (ch % 32) * font.width() + x, py = (ch / 32) * font.height() + y;
                const uint32_t got = compositor.pixels()[size_t(py) * compositor.width() + px];
                const uint8_t cov = glyph[y * font.width() + x];
                if (cov == 0 || cov == 255) {
                    wrong += got != pack(cov ? fg : bg);
                    continue;
                }
                const uint8_t f[3] = {fg.red, fg.green, fg.blue},
                              b[3] = {bg.red, bg.green, bg.blue};
                for (int k = 0; k < 3; ++k) {
                    const double want = (b[k] * (255.0 - cov) + f[k] * cov) / 255.0;
                    const int channel = (got >> (16 - 8 * k)) & 255;
                    wrong += std::abs(channel - want) > 1.0;
                }
            }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(Compositor, BuiltinFontPixels) {
    check_all_glyphs(console::Font::builtin());
}

TEST(Compositor, LoadedFontPixelsAtSeveralWidths) {
    const std::string dir = console::executable_dir();
    const struct {
        const char* file;
        int size;
        bool grey;  // a size that is no multiple of the native one gives mixed pixels
    } cases[] = {{"Px437_Portfolio_6x8.ttf", 8, false},
                 {"MxPlus_ToshibaTxL2_8x16.ttf", 32, false},
                 {"MxPlus_ToshibaTxL2_8x16.ttf", 21, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.size));
        if (!console::FileExists(dir + "/" + c.file)) {
            if (brimlow::testing::missing_fonts_allowed())
                GTEST_SKIP() << c.file << " not installed";
            FAIL() << c.file << " not installed (BRIMLOW_ALLOW_MISSING_FONTS=1 skips instead)";
        }
        const std::optional<console::Font> font = console::Font::load(dir + "/" + c.file, c.size);
        ASSERT_TRUE(font.has_value());
        int grey = 0;
        for (int ch = 0; ch < 256; ++ch)
            for (int i = 0; i < font->width() * font->height(); ++i)
                grey += font->glyph(static_cast<uint8_t>(ch))[i] % 255 != 0;
        EXPECT_EQ(grey > 0, c.grey);
        check_all_glyphs(*font);
    }
}

// After a first full frame, only the cells that differ from what was drawn are redrawn: a band
// of adjacent changed rows is one rectangle, from the first to the last changed column, and the
// pixels equal a full redraw.
TEST(Compositor, RedrawsOnlyTheChangedCells) {
    const console::Font& font = console::Font::builtin();
    console::TextScreen screen(12, 4);
    screen.print("abcdefghijkl", false);
    console::Palette palette;
    console::Compositor compositor;
    compositor.compose(screen, palette, font);
    screen.clear_dirty();

    screen.locate(2, 7);
    screen.print("Q", false);
    screen.locate(3, 3);
    screen.print("R", false);
    screen.locate(3, 3);
    screen.print("R", false);  // printing the same cell again changes nothing
    ASSERT_EQ(compositor.compose(screen, palette, font).size(), 1u);
    const console::Compositor::Span span = compositor.bounds();
    EXPECT_EQ(span.first, 1 * font.height());
    EXPECT_EQ(span.last, 3 * font.height() - 1);
    EXPECT_EQ(span.left, 2 * font.width());
    EXPECT_EQ(span.right, 7 * font.width() - 1);

    console::Compositor fresh;
    fresh.compose(screen, palette, font);
    EXPECT_EQ(compositor.pixels(), fresh.pixels());

    screen.clear_dirty();
    EXPECT_TRUE(compositor.compose(screen, palette, font).empty());
}

// What a pass draws and draws back, or a palette changed and changed back, redraws nothing; a
// palette change redraws the cells of the colours it changed; a cursor moved redraws the cell it
// left and the one it covers; rows apart are rectangles apart.
TEST(Compositor, WhatIsDrawnBackOrUnchangedCostsNothing) {
    const console::Font& font = console::Font::builtin();
    console::TextScreen screen(10, 6);
    screen.set_colors(3, 0);
    screen.print("aaaaaaaaaa", false);
    screen.locate(5, 1);
    screen.set_colors(9, 0);
    screen.print("status", false);
    console::Palette palette;
    console::Compositor compositor;
    compositor.compose(screen, palette, font);
    screen.clear_dirty();

    // The first row drawn inverse and back, as a pass redraws its cursor line.
    screen.locate(1, 1);
    screen.set_colors(0, 3);
    screen.print("aaaaaaaaaa", false);
    screen.locate(1, 1);
    screen.set_colors(3, 0);
    screen.print("aaaaaaaaaa", false);
    EXPECT_TRUE(screen.any_dirty());
    EXPECT_TRUE(compositor.compose(screen, palette, font).empty());
    screen.clear_dirty();

    // The busy grey-out and back.
    const console::Rgb old = palette.get(3);
    palette.set(3, 50, 50, 50);
    palette.set(3, old.red, old.green, old.blue);
    EXPECT_TRUE(compositor.compose(screen, palette, font).empty());

    // Colour 9 changed: only the status row's cells of it.
    palette.set(9, 1, 2, 3);
    ASSERT_EQ(compositor.compose(screen, palette, font).size(), 1u);
    EXPECT_EQ(compositor.bounds().first, 4 * font.height());
    EXPECT_EQ(compositor.bounds().right, 6 * font.width() - 1);

    // Rows 1 and 5 changed: two rectangles.
    screen.locate(1, 2);
    screen.print("b", false);
    screen.locate(5, 9);
    screen.print("c", false);
    EXPECT_EQ(compositor.compose(screen, palette, font).size(), 2u);
    screen.clear_dirty();

    // The cursor shown at (3, 4), then moved to (3, 8): the cells it covers and leaves.
    screen.cursor_visible = true;
    screen.locate(3, 4);
    ASSERT_EQ(compositor.compose(screen, palette, font).size(), 1u);
    EXPECT_EQ(compositor.bounds().left, 3 * font.width());
    EXPECT_EQ(compositor.bounds().right, 4 * font.width() - 1);
    screen.locate(3, 8);
    compositor.compose(screen, palette, font);
    EXPECT_EQ(compositor.bounds().left, 3 * font.width());
    EXPECT_EQ(compositor.bounds().right, 8 * font.width() - 1);
    EXPECT_TRUE(compositor.compose(screen, palette, font).empty());

    console::Compositor fresh;
    fresh.compose(screen, palette, font);
    EXPECT_EQ(compositor.pixels(), fresh.pixels());
}

}  // namespace
