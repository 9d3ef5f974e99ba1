// The pointer phase of a main-loop pass: one mouse event at most, the state of the three
// buttons and the wheel, press timing, holds, the release logs, double clicks, bursts with the
// left modifiers, the wheel, click positioning of the cursor line, and the right button's
// trail and drag gestures. Everything runs inside the pass; nothing waits (the right button's
// hold runs the statistics command, which waits for the user in its own loop).
//
// Positions are text cells, 1-based (column 1 left, row 1 top); the pointer cell is that of
// the last event taken (MOUSEXFUN, MOUSEYFUN). Button and wheel state (BUTTONDOWN1..3,
// MWHEEL) is rewritten only when an event is taken, so a held button stays down from pass to
// pass. The view moves only by the navigation steps of screen/navigation.h.
#pragma once

#include <cstdint>
#include <functional>

#include "console/console.h"
#include "state/state.h"

namespace brimlow {

// Commands of app/ that the pointer and the panel start, filled by app/ and passed down.
struct PointerCommands {
    // The right button held still for more than 4 seconds: the directory/tree switch with the
    // statistics box. Called after the pointer phase marked activity, cleared the left-Shift
    // double tap and saved the text cursor in CRXINFO, CRYINFO.
    std::function<void(State&, console::Console&)> statistics;
    // The panel's "DoubleTap LShift - toggle mode" button fired (DOUBLE_LSHIFTKEY is 1): the
    // TreeFILE toggle, as a double tap of left Shift runs it (it clears the flag and the log).
    std::function<void(State&, console::Console&)> tree_file_toggle;
};

// The pointer cell of the event last taken, as signed 16-bit values.
int16_t MOUSEXFUN(console::Console& con);
int16_t MOUSEYFUN(console::Console& con);

// Ends the program at once (unwinds to main with status 0).
[[noreturn]] void end_program();

// Steps 1-12 of the pointer phase, in order: take an event; left modifiers spoil holds; press
// start; hold timing; release log; double-click detection; holds (button 1: "Terminating..."
// and the end of the program; button 2: commands.statistics); Shift/Ctrl bursts; the wheel
// without button 2; click positioning; the wheel with button 2; the right button's trail and
// its gestures (sideways across 3/4 of XDIMCOL ends the program, across 1/4 asks for the panel
// (SHOWRIGHTSIDEPANEL), more than 5 rows up pages down, more than 5 down pages up, all within
// 2 seconds). Reads the pointer state, the left modifiers (KeyDown), Timer, the view state,
// SCROLLBARFLAG, RIBBONFLAG, RIGHTSIDEPANELFLAG; writes the pointer state, LCTRL_HOME,
// LCTRL_END, SHOWRIGHTSIDEPANEL and the view (by navigation steps and click positioning).
void pointer_phase(State& s, console::Console& con, const PointerCommands& commands);

// Step 17: a pending left double click pages up, a right one pages down; each clears its
// flag and its button's logs, shows "Double_LeftClick" / "Double_RightClick" and presents.
void serve_double_clicks(State& s, console::Console& con);

// Start of step 19: HORMP, VERMP := the pointer cell, for the panel and the ribbon.
void take_pointer_cell(Pointer& s, console::Console& con);

}  // namespace brimlow
