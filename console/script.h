// The headless driver's script: one command a line, '#' starts a comment.
//
//   wait S                 let the program run for S virtual seconds
//   down KEY / up KEY      press or release a key: a name (F1..F12, Enter, Esc, Backspace, Tab,
//                          Space, Up, Down, Left, Right, PgUp, PgDn, Home, End, Ins, Del,
//                          LShift, RShift, LCtrl, RCtrl, LAlt, RAlt), one printable character,
//                          or a numeric key code
//   tap KEY                down KEY, wait 0.05, up KEY, wait 0.05
//   type TEXT              tap for each character of the rest of the line
//   mouse COL ROW          move the pointer to a cell
//   press B / release B    mouse button B (1 left, 2 right, 3 middle)
//   wheel N                N notches (negative: up)
//   clipboard TEXT         set the clipboard text: the rest of the line, with the escapes
//                          \r, \n, \t, \\ and \xNN (a byte in two hex digits) read
//   resize COLS ROWS       the user drags the window to that many cells
//   dump / dump colors     the last presented frame as text / as fg,bg hex digits per cell
//   title / palette        the window title / the 16 palette entries as RRGGBB
//   screenshot FILE        the last presented frame as a binary PPM picture
//   trace                  from now on, dump every frame as it is presented
//   close                  the user closes the window (the window manager's close request)
//   workrate N             long work (a walk, a sort, a count) does N of its items per second
//                          of the clock that times it (default 1,000,000; 0: no time), which
//                          sets when its progress shows; the script's clock does not move
//   after-work NAME N      the script waits until the long work NAME (listing, walk, columns,
//                          lines, list, statistics, sort, filter) has done N items, or ended
//                          with fewer, and runs the next lines there (`tap Esc` stops it at
//                          that item, `close` closes the window); 60 virtual seconds at most
//   frames                 "frames N": how many frames were presented so far
//   state                  one line for checkers: "state", then why the clock stood (at=limit
//                          at a pass's end, at=delay in another sleep, at=frame at a presented
//                          frame), the script line, the frame's size, the passes (Limit
//                          calls) and frames so far, the longest wall time between two clock
//                          moves and the script line before it, the title, the mouse events
//                          the program has not taken yet, and what the driver adds (the
//                          view state); strings C-escaped
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace console {

struct ScriptLine {
    enum class Kind {
        Wait, KeyDown, KeyUp, Mouse, Press, Release, Wheel, Clipboard, Resize,
        Dump, DumpColors, Title, Palette, Screenshot, Trace, Frames, State, Close, WorkRate,
        AfterWork
    };
    Kind kind = Kind::Wait;
    double seconds = 0;
    int64_t a = 0, b = 0;  // key code and -; column and row; button; notches; columns and rows;
                           // items per second; items
    std::string text;      // typed text of a key, clipboard text, file name, work name
    int source_line = 0;
};

using Script = std::vector<ScriptLine>;

struct ScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Parses a whole script; throws ScriptError naming the line of the first malformed command.
Script parse_script(const std::string& text);
// The key code for a script key name, character or number; throws ScriptError if unknown.
int64_t script_key_code(const std::string& name);

}  // namespace console
