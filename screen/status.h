// The status row (the screen's last row) and the busy palette.
//
// BUSY and DONE print "[Status: BUSY; LastKeyMouseInput: <message>;" from column 1 over a
// cleared row closed by "]" in the last column; BUSY then greys the palette, presents and
// pauses half a second, DONE restores the colour scheme and presents. UPDATECLL prints the
// position part ("Offset: 042%; Line: 0,017]") right-aligned; the progress bar replaces the
// status part during long filter runs. All keep the text cursor where it was.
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
void SETORIGINALCOLORSCHEME(console::Console& con);

}  // namespace brimlow
