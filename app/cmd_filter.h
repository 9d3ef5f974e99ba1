// The filter command: the slash released opens the filter panel; its pattern reduces the list
// in view to the matching lines of the full view (an empty pattern brings the full view back).
#pragma once

#include "app/state.h"
#include "console/console.h"

namespace brimlow {

// Runs when ISSLASHRELEASED is 1. Reads and writes F3PATTERN, the filter index and counts
// (FILEARRAY_FILTERFASTER, FILECOUNT_FILTER, FIELDLINENUM_FILTER, FILTER_APPLY_FLAG),
// FILECOUNT, FIELDLINENUM, the view state (reset to line 1), CRXINFO, CRYINFO, TIMESCROLLA/B,
// ISESCRELEASED; shows the panel, BUSY, the progress bar in the hex view and DONE.
void filter_command(State& s, console::Console& con);

}  // namespace brimlow
