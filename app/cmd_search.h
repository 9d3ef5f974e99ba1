// The three searches: each moves the inverse line down the list in view to the next line that
// holds a pattern, starting below the inverse line and never wrapping to the top. All three
// read the lines of the view in sight (line_in_view: the filtered view, the directory list,
// the tree list or the hex lines) and set F3PATTERN to their pattern.
#pragma once

#include "console/console.h"
#include "state/state.h"

namespace brimlow {

// Back-quote released (ISTILDERELEASED 1): the pattern from the search panel, whole-line
// wildcard match ignoring ASCII case; every step is drawn and presented; a typed key stops it.
// Reads and writes CURRENTLINE, CRY, CRYOLD, FILE_FRAME_Y, F3PATTERN, ISTILDERELEASED.
void backquote_search(State& s, console::Console& con);

// Left Shift + F3: waits for F3's release, then searches for the clipboard's first line (a CR
// before its line feed removed) as a case-sensitive substring; draws only where it stops. A
// slow owner of the clipboard is waited for (the window answering meanwhile); an Esc in that
// wait gives the search up, and F3PATTERN and the cursor line stay as they were.
void clipboard_search(State& s, console::Console& con);

// Left Alt + F3: the same with CURRENTWORD as the pattern (empty: the next non-empty line).
void word_search(State& s, console::Console& con);

// The searches on their triggers: back-quote released (ISTILDERELEASED 1); and the chords,
// left Shift + F3 with left Ctrl up, then left Alt + F3 with left Shift and left Ctrl up.
void backquote_search_on_release(State& s, console::Console& con);
void chord_searches(State& s, console::Console& con);

}  // namespace brimlow
