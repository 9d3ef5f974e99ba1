// The keyboard's navigation: one typed key per pass (the arrow keys, PgUp and PgDn), and
// Ctrl+Home and Ctrl+End, repeated in every pass while held. Each tests its own keys.
#pragma once

#include "console/console.h"
#include "state/state.h"

namespace brimlow {

// Takes one typed key: any marks activity; Up, Down, PgUp and PgDn step the view, Left and
// Right move the text cursor's column.
void keyboard_navigation(State& s, console::Console& con);

// Top on left or right Ctrl+Home, end on left or right Ctrl+End (the key flags of the pass).
void ctrl_home_end(State& s, console::Console& con);

}  // namespace brimlow
