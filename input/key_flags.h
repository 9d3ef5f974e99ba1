// Keyboard flags computed once per pass of the main loop, before the commands that read them.
#pragma once

#include "app/state.h"
#include "console/console.h"

namespace brimlow {

// Recomputes the key-combination flags from the held keys: each is 1 while all of its keys
// are held (in any order, whatever else is held) and 0 otherwise. Prints nothing.
void RETURNCOMBO(State& s, console::Console& con);

}  // namespace brimlow
