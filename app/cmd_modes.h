// The two view-mode toggles. Each walks the tree below PATHTOENGAGE again into the spare tree
// block, rebuilds the tree list from it, drops a filter, switches the mode and shows the
// list in view from its first line, bracketed by BUSY and DONE messages that name the double
// tap. The directory list is never rebuilt here. Long walks show their progress; an Esc stops
// the toggle and leaves the program as it was before it (docs/long-work.md).
//
//   from            TreeFILE toggle   TreeDIRECTORY toggle
//   Directory       TreeFILE          TreeDIRECTORY
//   TreeFILE        Directory         TreeDIRECTORY
//   TreeDIRECTORY   Directory         Directory
//   hex view        Directory         TreeDIRECTORY
#pragma once

#include <string>

#include "console/console.h"
#include "state/state.h"

namespace brimlow {

// Double left Shift (also Backspace in the hex view and the panel's toggle button): consumes
// DOUBLE_LSHIFTKEY and the left-Shift tap log.
void toggle_tree_files(State& s, console::Console& con);
// Double right Shift: consumes DOUBLE_RSHIFTKEY and the right-Shift tap log.
void toggle_tree_directories(State& s, console::Console& con);

// The toggles on their triggers: a double tap of left Shift, then one of right Shift.
void toggles_on_double_taps(State& s, console::Console& con);

// "Brimlow, <XDIMCOL>x<rows>, revision <REVISION>; Directory: <PATHTOENGAGE>".
std::string directory_title(const State& s, int64_t rows);
// PATHTOENGAGE without its trailing "/": the path the tree walks start from ("" for "/").
std::string walk_path(const Lists& s);

}  // namespace brimlow
