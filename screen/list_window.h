// The list window: rows 1..YDIMROW of the screen show the list in view from line FILE_FRAME_Y.
//
// UPDATEWINDOWFRAME redraws every row from the list in view and keeps the printed texts in
// FILEARRAYWINDOW; UPDATECLINE reprints one saved row in chosen colours (the cursor line in
// inverse colours, a row left by the cursor in normal colours with the sorted-column mark).
// Neither presents the frame. Both rely on the view invariants kept by the navigation steps.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "state/state.h"

namespace brimlow {

void LOCATETEXTGRAPHCURSOR(console::Console& con, int64_t row, int64_t column, int64_t visible,
                           int64_t first, int64_t last);
// Hidden text cursor to (row, column) with the program's cursor shape.
void locate_hidden(const Settings& s, console::Console& con, int64_t row, int64_t column);
// Sizes FILEARRAYWINDOW to YDIMROW rows.
void size_window_rows(State& s);
void UPDATEWINDOWFRAME(State& s, console::Console& con, int64_t fg, int64_t bg);
void UPDATECLINE(State& s, console::Console& con, int64_t row, int64_t column, int64_t fg,
                 int64_t bg, int64_t index);

}  // namespace brimlow
