// The filter command: the slash released opens the filter panel; its pattern reduces the list
// in view to the matching lines of the full view (an empty pattern brings the full view back).
#pragma once

#include <cstdint>
#include <string>

#include "console/console.h"
#include "state/state.h"

namespace brimlow {

// Runs when ISSLASHRELEASED is 1. Reads and writes F3PATTERN, the filter index and counts
// (FILEARRAY_FILTERFASTER, FILECOUNT_FILTER, FIELDLINENUM_FILTER, FILTER_APPLY_FLAG),
// FILECOUNT, FIELDLINENUM, the view state (reset to line 1), CRXINFO, CRYINFO, TIMESCROLLA/B,
// ISESCRELEASED; shows the panel, BUSY, the progress bar in the hex view and DONE.
void filter_command(State& s, console::Console& con);

// The filter on its trigger: slash released (ISSLASHRELEASED 1).
void filter_on_slash(State& s, console::Console& con);

// The filter of the hex view: records 1 .. GETNUMOFHEXLINES of the open file FFF, one typed key
// taken per record (Esc stops the run after awaiting its release), the progress bar with the
// rate after every 8,192 records. Writes FILEARRAY_FILTERFASTER, TIMESCROLLA, TIMESCROLLB,
// ISESCRELEASED; returns the number of matches. The filter command's hex branch (the
// benchmark times it alone).
int64_t filter_hex_view(State& s, console::Console& con, const std::string& pattern);

}  // namespace brimlow
