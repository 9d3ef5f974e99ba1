// Entering the line under the cursor line (Enter released without an Alt key, the middle
// button released, a double tap of left Ctrl; the ribbon and the panel raise the Enter flag):
// a directory line makes that directory the current one and lists it, a file line opens the
// file as the hex view. And Backspace, which leaves the hex view.
//
// Entering works only in Directory mode without a filter, on an entry line (not a trailer
// line). The working directory always equals PATHTOENGAGE, so FILENA names are relative paths.
#pragma once

#include <string>

#include "console/console.h"
#include "state/state.h"

namespace brimlow {

// Enter's words for a directory it cannot list, which start-up says of a start folder it cannot
// list too: "Cannot read DIRECTORY name: why", a name past 40 bytes cut to 37 and "...", the
// reason from the errno of the attempt ("permission denied", "it is gone", "it is no longer a
// directory", "its path would pass 4,096 bytes", else the system's own words).
std::string cannot_read_text(const std::string& name, int error);

// The path of the directory above the directory `path` (which ends in "/"), by its path: "/a/"
// for "/a/b/", "/" for "/".
std::string parent_path(const std::string& path);

// Every pass: the enter command when its trigger holds, then consumes a double left Ctrl
// (DOUBLE_LCTRLKEY and its tap log) whether the command ran or not.
void enter_command(State& s, console::Console& con);

// Every pass while Backspace is held: marks activity, stops a scroll benchmark, and in the
// hex view raises DOUBLE_LSHIFTKEY so the TreeFILE toggle returns to Directory mode in the
// same pass.
void backspace_command(State& s, console::Console& con);

}  // namespace brimlow
