// The list in view: the directory list, the tree list, the hex lines of a file, or, with a
// filter applied, the matching lines of one of those. FILECOUNT always counts its lines.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/state.h"

namespace brimlow {

// How many lines the list in view has (the same as FILECOUNT once a command set it). With a
// filter applied: the matches, FILECOUNT_FILTER, never more than the filter index holds.
int64_t line_count_in_view(const State& s);
// Line k (1-based) of the list in view; callers keep 1 <= k <= line_count_in_view. With a
// filter applied: FILEARRAY_FILTERFUNCTION(k) (list/filter.h).
std::string_view line_in_view(State& s, int64_t k);

// The full view under any filter, chosen from the mode flags alone: its line count, and its
// line m (1-based; outside 1..full_view_line_count the empty text).
int64_t full_view_line_count(const State& s);
std::string_view full_view_line(State& s, int64_t m);

}  // namespace brimlow
