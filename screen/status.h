// The status row (the screen's last row) and the busy palette.
//
// BUSY and DONE print "[Status: BUSY; LastKeyMouseInput: <message>;" from column 1 over a
// cleared row closed by "]" in the last column; BUSY then greys the palette, presents and
// pauses half a second, DONE restores the colour scheme and presents. UPDATECLL prints the
// position part ("Offset: 042%; Line: 0,017]") right-aligned; the progress bar replaces the
// status part during long filter runs. All keep the text cursor where it was. On a narrow
// screen a text that reaches past the row's end is cut there: nothing on the status row ever
// wraps or scrolls the screen.
#pragma once

#include <cstdint>
#include <string>

#include "console/console.h"
#include "state/state.h"

namespace brimlow {

void UPDATENEXTTOCCL_BUSY(State& s, console::Console& con, std::string message);
void UPDATENEXTTOCCL_DONE(State& s, console::Console& con, std::string message);
void UPDATECLL(State& s, console::Console& con, int64_t line);
void UPDATENEXTTOCCL_PROGRESSBAR(State& s, console::Console& con, int64_t done, int64_t total,
                                 int64_t rate);
void GREYSCALING(console::Console& con);

// How far long work has got, as its status row shows it.
struct WorkFigures {
    std::string message;  // the command's trigger, as BUSY named it
    std::string noun;     // what the work counts: "entries", "lines", ...
    int64_t done = 0;
    int64_t total = 0;  // the items expected; 0 when unknown
    int64_t rate = 0;   // items a second
    bool stoppable = true;
};

// The status row of long work that has run a while, over a cleared row closed by "]": with a
// total, "[Status: BUSY; " and a bar of character 176 filled done of total (full when the work
// outgrew its total); without one, the BUSY text with the command's message. Right-aligned,
// ending in column XDIMCOL - 1, what is done and how fast: "To skip the rest, press 'Esc', "
// (when Esc stops the work), then "1,234 entries, 5,678 entries/s"; on a row too narrow for
// it the first shorter form that fits ("1,234 entries, 5,678/s", "1,234 entries", "1,234"),
// and the bar grows over it as with the filter's. Keeps the text cursor; does not present.
void show_work_progress(State& s, console::Console& con, const WorkFigures& figures);

// The bracket of a command that names its trigger on the status row: the text cursor saved in
// CRXINFO, CRYINFO and BUSY with the message (grey palette, presented, half a second); then,
// after the command's work, the cursor put back (hidden) and DONE with the same message
// (colours back, presented).
void begin_status(State& s, console::Console& con, const std::string& message);
void end_status(State& s, console::Console& con, const std::string& message);
void SETORIGINALCOLORSCHEME(console::Console& con);

}  // namespace brimlow
