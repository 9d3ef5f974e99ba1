// Frames drawn from code page 437 single-line characters (218 196 191 179 192 217), lit from
// the top left: light edges in colour 7, dark edges in colour 0, on a background the caller
// passes. A raised frame has its light edges top and left; a pressed (sunken) one has them
// exchanged. Rows and columns are 1-based and inclusive; callers pass right > left and
// bottom > top. Nothing here presents the frame except DRAWBOXSHADOWINFO.
//
// Everything is printed with the hidden text cursor and cut at the screen's right edge, so a
// frame that does not fit a narrow screen is clipped, never wrapped or scrolled. The routines
// leave the colours as their last step set them (foreground 0 after DRAWBUTTONHI, 7 after
// DRAWBUTTONLO, the background passed).
#pragma once

#include <cstdint>
#include <string>

#include "console/console.h"
#include "state/state.h"

namespace brimlow {

// A raised frame with a blank inside.
void DRAWBUTTONHI(Settings& s, console::Console& con, int64_t colour, int64_t top, int64_t left,
                  int64_t bottom, int64_t right);
// The same frame pressed in.
void DRAWBUTTONLO(Settings& s, console::Console& con, int64_t colour, int64_t top, int64_t left,
                  int64_t bottom, int64_t right);

// The look of the input panels and the information box: the list rows under the box's right
// and bottom edges reprinted one cell further right and down in colour 8 on 0 (a shadow of
// the window rows FILEARRAYWINDOW, on rows that show list lines), a raised outer frame with
// "[ " + title + " ]" from column left + 2 of the top row, and a sunken inner frame from
// (top + 1, left + 1) to (inner_bottom, right - 1). Reads YDIMROW, FILECOUNT and
// FILEARRAYWINDOW. Does not present.
void draw_panel_box(State& s, console::Console& con, int64_t background, int64_t top,
                    int64_t left, int64_t bottom, int64_t right, const std::string& title,
                    int64_t inner_bottom);

// The information box: the panel look with the sunken inner frame filling the box
// (inner_bottom = bottom - 1); presents the frame.
void DRAWBOXSHADOWINFO(State& s, console::Console& con, int64_t background, int64_t top,
                       int64_t left, int64_t bottom, int64_t right, const std::string& title);

// Prints `text` at (row, column) with the hidden cursor in the current colours, cut at the
// screen's last column; nothing on a row or column outside the screen. A text that ends in
// the last column leaves the wrap pending, so nothing scrolls.
void print_clipped(const Settings& s, console::Console& con, int64_t row, int64_t column,
                   std::string_view text);

}  // namespace brimlow
