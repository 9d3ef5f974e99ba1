// The pointer on the right-side panel and on the tool ribbon (main-loop step 19):
// hover, press and release of the panel's buttons and the ribbon's labels, and the step
// requests they raise. Buttons and labels run the same code as the keys: they set the
// release flags of F1-F4 and Enter (ISF1RELEASED_FLAG .. ISENTERRELEASED_FLAG := 1) or
// DOUBLE_LSHIFTKEY, or raise a step request (SCROLLRIBBONUP .. SCROLLRIBBONEND) that
// serve_step_requests carries out later in the same pass.
#pragma once

#include "console/console.h"
#include "input/pointer.h"
#include "state/state.h"

namespace brimlow {

// Step 19. First the panel, when it is shown and the pointer (HORMP, VERMP) is over it: every
// label reprinted plain, the one under the pointer lit; button 1 down over a button arms it
// (drawn pressed), button 1 up over an armed button fires it (drawn raised again); an armed
// button the pointer has left is disarmed and drawn raised. After the DoubleTap LShift button
// a set DOUBLE_LSHIFTKEY runs commands.tree_file_toggle; the quit button shows
// "Terminating..." and ends the program. Then the ribbon, whenever the pointer is in the list
// window's three right-most columns: drawn afresh, the labels under the pointer lit, button 1
// down arms the ribbon's one armed flag (B1WASDOWN), button 1 up over a label with the flag set
// fires that label. The first pass with the pointer elsewhere takes the ribbon away.
// Keeps the text cursor where it was.
void panel_and_ribbon(State& s, console::Console& con, const PointerCommands& commands);

// Step 19. Each raised step request, in the order up, down, end, top, page up, page down: the
// request is cleared, activity marked, "PgUp" or "PgDn" shown for the page steps, the
// navigation step taken; the third entry of the button 1 log is cleared and the button 1 hold
// disarmed, so the clicks that made the request count neither as a double click nor a hold.
void serve_step_requests(State& s, console::Console& con);

}  // namespace brimlow
