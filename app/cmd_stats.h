// The right button's 4-second hold: the directory/tree switch with the popular file types
// statistics box.
#pragma once

#include "console/console.h"
#include "state/state.h"

namespace brimlow {

// Switches between Directory mode and the tree list without walking the tree (DIRORTREE_FLAG
// inverted, an applied filter dropped, FILECOUNT and FIELDLINENUM from the new mode's pair),
// resets the view, and when the switch lands in a tree mode on a screen of at least 48 list
// rows shows the box "Popular File Types Statistics (within the whole list)": for each of the
// 40 POPULARFORMATS the matching tree lines and their bytes (list/stats.h), one row each.
// The box stays until a left or middle button press, a wheel turn or a typed key (the right
// button does not close it; the events and keys that were waiting are dropped first), then
// the view is reset again. BUSY and DONE name "Held 'RightButton' for 4 seconds"; the text
// cursor goes back to CRXINFO, CRYINFO, which the caller saved.
void statistics_command(State& s, console::Console& con);

}  // namespace brimlow
