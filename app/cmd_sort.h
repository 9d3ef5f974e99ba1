// The column sorts: releasing F1, F2, F3 or F4 sorts the directory list by type, size, time or
// name (step 22 of the main loop).
#pragma once

#include <cstdint>

#include "console/console.h"
#include "state/state.h"

namespace brimlow {

// Step 22. For each key n = 1..4 whose release flag (ISF1RELEASED_FLAG .. ISF4RELEASED_FLAG)
// is 1, with no filter applied (FILTER_APPLY_FLAG 0), neither Alt key held and the directory
// list in view (DIRORTREE_FLAG non-zero), runs sort_by_column(n). Otherwise changes nothing.
void step_column_sorts_command(State& s, console::Console& con);

// The sort command for key n (1 type, 2 size, 3 time, 4 name): activity mark, the key's release
// flag to 0, WHICHCOLUMNISSORTED = n; BUSY "Fn released"; with two entries or more the
// directory list is sorted (list/sort.h) and the view reset to its first line; the text cursor
// back where it was; DONE "Fn released". Reads POSIX_FILEDIRCOUNT; writes FILEARRAY, FILETY,
// FILESI, FILETM, FILENA, the view state, CRXINFO and CRYINFO.
void sort_by_column(State& s, console::Console& con, int16_t n);

}  // namespace brimlow
