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

#include "app/state.h"
#include "console/console.h"

namespace brimlow {

void UPDATENEXTTOCCL_BUSY(State& s, console::Console& con, std::string message);
void UPDATENEXTTOCCL_DONE(State& s, console::Console& con, std::string message);
void UPDATECLL(State& s, console::Console& con, int64_t line);
void UPDATENEXTTOCCL_PROGRESSBAR(State& s, console::Console& con, int64_t done, int64_t total,
                                 int64_t rate);
void GREYSCALING(console::Console& con);

// The bracket of a command that names its trigger on the status row: the text cursor saved in
// CRXINFO, CRYINFO and BUSY with the message (grey palette, presented, half a second); then,
// after the command's work, the cursor put back (hidden) and DONE with the same message
// (colours back, presented).
void begin_status(State& s, console::Console& con, const std::string& message);
void end_status(State& s, console::Console& con, const std::string& message);
void SETORIGINALCOLORSCHEME(console::Console& con);

}  // namespace brimlow
