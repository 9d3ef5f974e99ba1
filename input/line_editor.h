// The one-line editor of the input panels. Each editor keeps its text in State from call to
// call (INPUTLINE_TEXT for the search panel, INPUTLINESLASH_TEXT for the filter panel); the two
// differ only in the key whose release ends the input.
//
// Keys: printable ASCII (32-126) is inserted at the cursor while the text is shorter than
// width - 1; Backspace, Del, Left, Right, Home and End edit and move; Esc empties the text;
// Enter, other control bytes, bytes above 126 and the finishing key's own character are
// ignored. The input ends when the finishing key is released; a short flush then drops typed
// keys, and a new press of the finishing key during it goes back to editing.
//
// The editor draws only its field (row, column .. column + width - 1) in the current colours
// and the text cursor; it presents a frame per pass of its loop and runs at most 30 passes a
// second, so every pass sleeps. Reads FRAMESPERSECOND, CURSORS, CURSORE.
#pragma once

#include <cstdint>
#include <string>

#include "console/console.h"
#include "state/state.h"

namespace brimlow {

// Takes in a finishing flush this many typed keys, one every kFlushStepSeconds (about a tenth
// of a second in all).
inline constexpr int64_t kFlushTakes = 3333;
inline constexpr double kFlushStepSeconds = 0.00003;

// The editor with its finishing key (a key code whose character is also never inserted) and
// its kept text; returns the kept text when that key is released.
std::string edit_line(Settings& s, console::Console& con, int64_t row, int64_t column, int64_t width,
                      int64_t finishing_key, std::string& kept);

// The search panel's editor: finishes on the release of the back-quote (96).
std::string INPUTLINE(State& s, console::Console& con, int64_t row, int64_t column, int64_t width);
// The filter panel's editor: finishes on the release of the slash (47).
std::string INPUTLINESLASH(State& s, console::Console& con, int64_t row, int64_t column,
                           int64_t width);

}  // namespace brimlow
