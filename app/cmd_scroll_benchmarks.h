// The scroll benchmarks: both Shift keys start a scroll of the window one line per pass (step
// 10 of the main loop), both Ctrl keys one page per pass (step 14), to the end of the list in
// view; the end reports on the status row how long it took and the rate.
#pragma once

#include "console/console.h"
#include "state/state.h"

namespace brimlow {

// Step 10. Runs while LSHIFT_RSHIFT is non-zero or LINESCROLLBENCHMARK is 1: activity mark; on
// the first pass TIMESCROLLA = Timer rounded; while the last line is below the window,
// FILE_FRAME_Y and CURRENTLINE (while below FILECOUNT) go one line on and the window is
// redrawn (the pass's own Display presents it); once the last line is in the window,
// TIMESCROLLB = Timer rounded, KeyClear, REPORTTIMETOSCROLL, LINESCROLLBENCHMARK = 0, Display.
void step_line_scroll_benchmark(State& s, console::Console& con);

// Step 14. Both Ctrl keys held (LCTRL_RCTRL) set PAGESCROLLBENCHMARK = 1 and TIMESCROLLA =
// Timer rounded, in every pass they are held. While PAGESCROLLBENCHMARK is set: activity mark;
// while a full page lies below the window, the page down step and Display; otherwise
// TIMESCROLLB = Timer rounded, KeyClear, REPORTTIMETOSCROLL, PAGESCROLLBENCHMARK = 0, Display.
void step_page_scroll_benchmark(State& s, console::Console& con);

// The report on the status row, between "[" and "]": wider than 130 columns "DOWNed in E
// second(s), or R LPS (...)" (line benchmark) or "PGDNed in E second(s), or R PPS (...)" (page
// benchmark), else only "DOWNed in E second(s)." / "PGDNed in E second(s).". E is TIMESCROLLB -
// TIMESCROLLA in whole seconds, 86,400 more when the clock passed midnight, at least 1, at most
// 32,767 (a 16-bit count); R is FILECOUNT / E lines, or FILECOUNT / (YDIMROW * E) pages, rounded
// halves to even. Reads the two benchmark flags, FILECOUNT, XDIMCOL, YDIMROW; keeps the text
// cursor where it was.
void REPORTTIMETOSCROLL(State& s, console::Console& con);

}  // namespace brimlow
