// The input panels of the search and the filter: the panel look of screen/boxes.h (shadow,
// raised outer frame with its title, sunken frame round the field) in the panel's colour, two
// help lines, then the panel's line editor in the field. Modal: they return when the editor's
// finishing key is released, with the editor's kept text, the hidden cursor at (1, 1), and
// the panel still on the screen until the caller redraws the list.
//
// Field: row top + 2, columns left + 2 .. right - 2 (width right - left - 3). Reads YDIMROW,
// FILECOUNT and FILEARRAYWINDOW for the shadow.
#pragma once

#include <cstdint>
#include <string>

#include "console/console.h"
#include "state/state.h"

namespace brimlow {

inline constexpr int64_t kSearchPanelColour = 6;
inline constexpr int64_t kFilterPanelColour = 4;

// The search panel (colour 6, INPUTLINE, finished by the back-quote).
std::string DRAWBOXSHADOW3EXACT(State& s, console::Console& con, int64_t top, int64_t left,
                                int64_t bottom, int64_t right, const std::string& title);
// The filter panel (colour 4, INPUTLINESLASH, finished by the slash).
std::string DRAWBOXSHADOW3EXACTSLASH(State& s, console::Console& con, int64_t top, int64_t left,
                                     int64_t bottom, int64_t right, const std::string& title);

}  // namespace brimlow
