// The help text printed at start-up: the banner, the credit line and the commands, each line
// printed with a line break from the text cursor on (long lines wrap on narrow screens).
#pragma once

#include <string>
#include <vector>

#include "console/console.h"
#include "state/state.h"

namespace brimlow {

std::vector<std::string> help_lines(const Settings& s);  // the 34 lines
void SHOWF1(const Settings& s, console::Console& con);

}  // namespace brimlow
