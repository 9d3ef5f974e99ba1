// The right-side panel: a raised box 45 columns wide at the right of the list, over the full
// screen height (status row included), with thirteen big raised buttons and their written-out
// labels. Opening it takes 45 columns from the list window (XDIMCOL -= 45); closing gives them
// back. This file draws the box and its buttons and serves the open and close requests; the
// pointer logic that lights, presses and fires the buttons is input/surfaces.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/console.h"
#include "state/state.h"

namespace brimlow {

inline constexpr int64_t PANEL_COLUMNS = 45;
inline constexpr int64_t PANEL_COLOUR = 5;
// The narrowest list the open request may leave; a narrower one refuses the request.
inline constexpr int64_t PANEL_MIN_LIST_COLUMNS = 20;
inline constexpr const char* PANEL_CAPTION = "Rightside Panel, use MouseButton 1";

// The panel's buttons, in the order the box draws them.
enum class PanelButton { Top, PgUp, Up, F1, F2, F3, F4, Enter, Shift, Quit, Dn, PgDn, End };

struct PanelButtonPlace {
    PanelButton button;
    int64_t top_row;  // the button covers top_row .. top_row + 2; its label is on the middle row
    const char* label;
};

// The thirteen buttons of a box from row `top` to row `bottom`: three groups counted from the
// top (rows top + 2 ..., with row top + 11 left empty) and the last group counted from the
// bottom (bottom - 9 ... bottom - 1).
std::array<PanelButtonPlace, 13> panel_buttons(int64_t top, int64_t bottom);
// The same for the panel as the program shows it (top 1, bottom YDIMROW + 1).
std::array<PanelButtonPlace, 13> shown_panel_buttons(const View& s);

// The panel box: a raised frame in `colour` from (top, left) to (bottom, right) with
// "[ " + caption + " ]" in colours 7 on `colour` from column left + 2 of its top row (none for
// an empty caption), then the thirteen buttons raised from column left + 2 to right - 2, each
// group's labels printed after its buttons at column left + 4 in the colours DRAWBUTTONHI
// left (0 on `colour`); then the list window is redrawn and the frame presented.
void DRAWBOXCAPTION(State& s, console::Console& con, int64_t colour, int64_t top, int64_t left,
                    int64_t bottom, int64_t right, const std::string& caption);

// A shown panel's button redrawn raised or pressed in PANEL_COLOUR (columns XDIMCOL + 3 ..
// XDIMCOL + 43); its label is not printed.
void draw_panel_button(State& s, console::Console& con, const PanelButtonPlace& place,
                       bool pressed);
// A shown panel's label at column XDIMCOL + 5 of its middle row, in the current colours,
// followed by a line feed.
void print_panel_label(State& s, console::Console& con, const PanelButtonPlace& place);

// Serves SHOWRIGHTSIDEPANEL. 1: the panel opens (RIBBONFLAG 1, RIGHTSIDEPANELFLAG -1,
// XDIMCOL -= 45, the box drawn with DRAWBOXCAPTION, presented), unless the list would be left
// narrower than PANEL_MIN_LIST_COLUMNS: then the request is dropped and nothing changes.
// -1: the panel closes (flags 0, XDIMCOL += 45, the list redrawn, the status row cleared and
// its "[Status: DONE;" reprinted; the position follows with the next cursor-line refresh).
// Either way SHOWRIGHTSIDEPANEL ends 0.
void serve_panel_request(State& s, console::Console& con);

}  // namespace brimlow
