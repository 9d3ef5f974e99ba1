// The program: start-up, then the main loop. Runs on whatever console back end the
// executable picked. Never returns normally: the program ends by a console::ProgramExit
// (window closed, quit command, no memory for the pool) that unwinds to main.
#pragma once

#include "console/console.h"
#include "state/state.h"

namespace brimlow {

// The whole program. `s` is a fresh State.
[[noreturn]] void run_program(State& s, console::Console& con);

// Start-up, from the constants to the first frame of the list (leaves the view state ready).
void start_up(State& s, console::Console& con);
// One pass of the main loop.
void main_loop_pass(State& s, console::Console& con);
// The pass rate the idle pacing asks for at the current STEPPING, after updating STEPPING
// from the idle time.
int64_t idle_pacing_rate(State& s, console::Console& con);

}  // namespace brimlow
