// Keys that act on the program and its window rather than the list: the Ins cursor shape,
// both Alt keys held, the quit chords, and the double taps of left Alt (full screen), right
// Alt and right Ctrl. None of them changes the list or the view.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "state/state.h"

namespace brimlow {

// The second key event of a pass: the release of Ins switches the text cursor between the
// underline (30, 31) and the block (0, 31). Other events taken here are dropped.
void read_second_key_event(State& s, console::Console& con);

// Both Alt keys held (acknowledged on the status row while held), then the quit chords:
// either Alt or either Ctrl with Q or X ends the program after the busy "Terminating...".
void alt_chords_and_quit(State& s, console::Console& con);

// Double taps of left Alt (full screen on or off), right Alt and right Ctrl (acknowledged
// only), each consuming its flag and tap log.
void window_double_taps(State& s, console::Console& con);

// Shows the busy "Terminating..." and ends the program (status 0).
[[noreturn]] void quit_program(State& s, console::Console& con);

}  // namespace brimlow
