// The list in view: the directory list, the tree list, or (later) the matches of a filter
// or the hex lines of a file, chosen from the mode flags. FILECOUNT always counts its lines.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/state.h"

namespace brimlow {

// How many lines the list in view has (the same as FILECOUNT once a command set it).
int64_t line_count_in_view(const State& s);
// Line k (1-based) of the list in view; callers keep 1 <= k <= line_count_in_view.
std::string_view line_in_view(const State& s, int64_t k);

}  // namespace brimlow
