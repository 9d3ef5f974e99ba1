/*
 * Builds the 256 glyph cells of a font, either by unpacking one-bit rows compiled into the program
 * or by rendering a scalable face through FreeType. Both paths start from a zeroed grid of equal
 * cells and fill it in place, one coverage byte per pixel. Loading first fixes the cell size from
 * the face's metrics and one probe glyph, then draws each character clipped to that cell. A
 * failure before the grid is allocated gives an empty result; a glyph that fails to render later
 * only leaves its cell blank.
 */
#include "console/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

#include "console/cp437.h"

namespace console {

namespace {

// 16 rows of 8 bits per glyph, most significant bit leftmost.
constexpr uint8_t kBuiltinBits[256 * 16] = {
#include "console/builtin_font.inc"
};

// A FreeType library per thread, so fonts load side by side (a library serves one thread at a
// time); each face is closed before its load returns.
struct ThreadFreeType {
    FT_Library library = nullptr;
    ThreadFreeType() {
        if (FT_Init_FreeType(&library) != 0) library = nullptr;
    }
    ~ThreadFreeType() {
        if (library != nullptr) FT_Done_FreeType(library);
    }
};

// Made on a thread's first call and freed when that thread ends. Null means FreeType did not
// start, which load turns into an empty result.
FT_Library freetype() {
    thread_local ThreadFreeType own;
    return own.library;
}

struct FaceCloser {
    FT_Face face;
    ~FaceCloser() {
        if (face) FT_Done_Face(face);
    }
};

// FreeType gives these metrics in 1/64 pixel: 608 becomes 9.5 and rounds to 10. Halves round away
// from zero, so -160 becomes -3.
int round26_6(FT_Pos v) { return static_cast<int>(std::lround(v / 64.0)); }

}  // namespace

const Font& Font::builtin() {
    static const Font font = [] {
        Font f(8, 16);
        for (int ch = 0; ch < 256; ++ch) {
            uint8_t* g = f.glyph_mut(static_cast<uint8_t>(ch));
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 8; ++x)
                    g[y * 8 + x] = (kBuiltinBits[ch * 16 + y] >> (7 - x)) & 1 ? 255 : 0;
        }
        return f;
    }();
    return font;
}

std::optional<Font> Font::load(const std::string& path, int pixel_size) {
    if (pixel_size < 1 || pixel_size > 256 || !freetype()) return std::nullopt;
    FaceCloser closer{nullptr};
    if (FT_New_Face(freetype(), path.c_str(), 0, &closer.face) != 0) return std::nullopt;
    FT_Face face = closer.face;
    if (!FT_IS_SCALABLE(face) || FT_Set_Pixel_Sizes(face, 0, pixel_size) != 0) return std::nullopt;

    const int ascender = round26_6(face->size->metrics.ascender);
    // The descender is negative below the baseline, so subtracting it adds: 12 and -4 make a cell
    // 16 high.
    const int height = ascender - round26_6(face->size->metrics.descender);
    // A monospaced font: the cell is as wide as the advance of its full block (or 'M').
    FT_UInt probe = FT_Get_Char_Index(face, 0x2588);
    if (probe == 0) probe = FT_Get_Char_Index(face, 'M');
    if (probe == 0 || FT_Load_Glyph(face, probe, FT_LOAD_DEFAULT) != 0) return std::nullopt;
    const int width = round26_6(face->glyph->advance.x);
    if (width < 1 || height < 1 || width > 256 || height > 256) return std::nullopt;

    Font font(width, height);
    const Font& fallback = builtin();
    for (int ch = 0; ch < 256; ++ch) {
        uint8_t* cell = font.glyph_mut(static_cast<uint8_t>(ch));
        const char32_t cp = ch == 0 ? U' ' : kCp437[ch];
        const FT_UInt index = FT_Get_Char_Index(face, cp);
        // A missing space or no-break space skips the fallback and stays blank, as the grid starts
        // at zero.
        if (index == 0 && cp != U' ' && cp != 0xA0) {
            // Missing glyph: the built-in one, scaled to the cell.
            const uint8_t* src = fallback.glyph(static_cast<uint8_t>(ch));
            // Nearest-pixel scaling: in a 10x20 cell, pixel (9, 19) reads source column 9 * 8 / 10
            // = 7 and row 19 * 16 / 20 = 15.
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    cell[y * width + x] = src[(y * 16 / height) * 8 + x * 8 / width];
            continue;
        }
        if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0)
            continue;
        const FT_Bitmap& bm = face->glyph->bitmap;
        const int left = face->glyph->bitmap_left;
        // bitmap_top counts up from the baseline, cell rows count down: ascender 12 and top 9
        // start at row 3.
        const int top = ascender - face->glyph->bitmap_top;
        for (unsigned by = 0; by < bm.rows; ++by) {
            const int y = top + static_cast<int>(by);
            if (y < 0 || y >= height) continue;
            for (unsigned bx = 0; bx < bm.width; ++bx) {
                const int x = left + static_cast<int>(bx);
                if (x < 0 || x >= width) continue;
                uint8_t v;
                if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
                    v = (bm.buffer[by * bm.pitch + bx / 8] >> (7 - bx % 8)) & 1 ? 255 : 0;
                else
                    v = bm.buffer[by * bm.pitch + bx];
                cell[y * width + x] = std::max(cell[y * width + x], v);
            }
        }
    }
    return font;
}

}  // namespace console
