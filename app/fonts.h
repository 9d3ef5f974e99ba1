// The fonts start-up loads from the program's folder, one row per font: the key that picks it
// (the first line of Brimlow.ini, or the key that ends the resize wait), the file and the size.
// The build installs a file under each of these names (cmake/fonts.cmake), and the README and
// docs/fonts.md show the same table; tests/unit/app/font_table_test.cpp holds them to this one.
#pragma once

#include <cctype>
#include <cstdint>
#include <string>

#include "state/state.h"

namespace brimlow {

struct FontRow {
    const char* key;            // upper case; "" for the default, which any other key picks
    const char* file;           // in the program's folder (PSPLIKE)
    int64_t size;               // as LoadFont takes it
    int32_t Settings::*handle;  // where start-up keeps the loaded font (0: it did not load)
};

// In the order start-up loads them.
inline constexpr FontRow kFontTable[] = {
    {"", "MxPlus_ToshibaTxL2_8x16.ttf", 16, &Settings::FNTHANDLE},
    {"F", "Mx437_FMTowns_re_8x16.ttf", 16, &Settings::FNTHANDLEF},
    {"D", "Mx437_FMTowns_re_8x16-2x.ttf", 16, &Settings::FNTHANDLED},
    {"S", "Mx437_CL_Stingray_8x16.ttf", 16, &Settings::FNTHANDLES},
    {"V", "Px437_DOS-V_re_JPN12.ttf", 12, &Settings::FNTHANDLEV},
    {"C", "Px437_CompaqThin_8x16.ttf", 16, &Settings::FNTHANDLEC},
    {"4", "Px437_Cordata_PPC-400.ttf", 32, &Settings::FNTHANDLE4},
    {"T", "MxPlus_ToshibaTxL2_8x16.ttf", 32, &Settings::FNTHANDLET},
    {"8", "Mx437_ToshibaTxL2_8x8.ttf", 8, &Settings::FNTHANDLE8},
    {"A", "Px437_Portfolio_6x8.ttf", 8, &Settings::FNTHANDLEA},
    {"J", "Mx437_DOS-V_re_JPN24.ttf", 24, &Settings::FNTHANDLEJ},
};

// The row a font key picks: the whole key, compared upper-cased; the default row for a key no
// row has.
inline const FontRow& font_row_for_key(std::string key) {
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const FontRow& row : kFontTable)
        if (key == row.key) return row;
    return kFontTable[0];
}

}  // namespace brimlow
