// Keyboard flags computed once per pass of the main loop, before the commands that read them:
// the key-combination flags, the release event flags of back-quote and slash, the release flags
// of F12, F1-F4, Enter and the middle button, and the double-tap detector of the six modifiers.
// Nothing here performs a command; the commands test the flags later in the same pass.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "state/state.h"

namespace brimlow {

// Recomputes the key-combination flags from the held keys: each is 1 while all of its keys
// are held (in any order, whatever else is held) and 0 otherwise. Prints nothing.
void RETURNCOMBO(Keys& s, console::Console& con);

// Clears ISTILDERELEASED and ISSLASHRELEASED, takes one KeyHit event and raises the flag of
// back-quote or slash when the event is that key's release and the key is no longer held.
void read_first_key_event(Keys& s, console::Console& con);

// The release flags: -1 while the key is held, 1 in the one pass after it came up, else 0.
// F12, F1-F4 (in this order) from KeyDown; Enter the same, except that while right Alt is
// held a press does not arm it and a release is held back until right Alt comes up; the
// middle button from BUTTONDOWN3, the state of the last mouse event taken.
void update_release_flags(State& s, console::Console& con);

// The double-tap detector for the six modifiers (KEYTAP_* index n - 1 for key n: 1 left
// Shift, 2 left Ctrl, 3 left Alt, 4 right Alt, 5 right Shift, 6 right Ctrl). A tap is logged
// when the key comes up, with the Timer reading (to the millisecond) of the pass that first
// saw it down; DOUBLE_<key> is 1 while the newest two logged presses began less than
// DCLICKTIME apart (and the older one is not empty). The flag stays 1 until its consumer
// clears the tap log.
void double_tap_detector(State& s, console::Console& con);

// What every consumer of a double tap does after acting on it: empties key n's tap log
// (n as above), so that its DOUBLE_ flag falls back to 0 in the next pass. Does not touch
// the flag itself.
void clear_tap_log(Keys& s, int n);

}  // namespace brimlow
