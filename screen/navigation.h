// The six navigation steps drawn, the view reset and the two halves of the cursor-line
// refresh. The view moves only by the steps of its own type (state/view.h, whose invariants
// hold everywhere); these run a step and draw after it: the list window when it scrolled.
// None draws the cursor line or presents.
#pragma once

#include "console/console.h"
#include "state/state.h"

namespace brimlow {

void line_up(State& s, console::Console& con);
void line_down(State& s, console::Console& con);
void page_up(State& s, console::Console& con);
void page_down(State& s, console::Console& con);
void go_top(State& s, console::Console& con);
void go_end(State& s, console::Console& con);

// Shows the list in view from its first line, cursor line on row 1, and presents.
void view_reset(State& s, console::Console& con);
// The first half of the view reset: the window from line 1 with row 1 drawn as the cursor
// line; CURRENTLINE, the status row and presenting are left to the caller.
void view_reset_window(State& s, console::Console& con);
// The row the cursor line left goes back to normal colours.
void refresh_cursor_line_old_row(State& s, console::Console& con);
// The cursor line in inverse colours and the position on the status row.
void refresh_cursor_line_current_row(State& s, console::Console& con);
// LASTHIT = EPOCHTIME, STEPPING = 10: restores the full pass rate.
void mark_activity(Timing& s, console::Console& con);

}  // namespace brimlow
