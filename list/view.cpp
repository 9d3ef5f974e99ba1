/*
 * Answers how many lines the current list has and what line k says, taking both from the same
 * source: the filter's matches if a filter is applied, otherwise the list the mode selects. The
 * filter is tested first, and the full-view functions never look at it.
 */
#include "list/view.h"

#include <algorithm>

#include "list/build.h"
#include "list/filter.h"
#include "list/hex.h"

namespace brimlow {

// The filter is not consulted here, so with one applied FILECOUNT still receives the unfiltered
// count.
void take_counts_of_mode(State& s) {
    switch (s.mode.view()) {
        case Mode::Directory:
            s.FILECOUNT = s.FILECOUNT_DIR;
            s.FIELDLINENUM = s.FIELDLINENUM_DIR;
            break;
        case Mode::TreeFile:
        case Mode::TreeDirectory:
            s.FILECOUNT = s.FILECOUNT_TREE;
            s.FIELDLINENUM = s.FIELDLINENUM_TREE;
            break;
        case Mode::Hex:
            s.FILECOUNT = s.GETNUMOFHEXLINES;
            s.FIELDLINENUM = s.hex_number_width;
            break;
    }
}

bool in_hex_view(const Lists& s) { return s.mode.view() == Mode::Hex; }

int64_t line_count_in_view(const State& s) {
    // The clamp keeps the count within the filter index: a count of 12 over 10 entries gives 10, a
    // negative one 0.
    if (s.FILTER_APPLY_FLAG != 0)
        return std::clamp<int64_t>(s.FILECOUNT_FILTER, 0,
                                   static_cast<int64_t>(s.FILEARRAY_FILTERFASTER.size()));
    return full_view_line_count(s);
}

std::string_view line_in_view(State& s, int64_t k) {
    if (s.FILTER_APPLY_FLAG != 0) return FILEARRAY_FILTERFUNCTION(s, k);
    return full_view_line(s, k);
}

int64_t full_view_line_count(const State& s) {
    switch (s.mode.view()) {
        case Mode::Directory: return static_cast<int64_t>(s.FILEARRAY.size());
        case Mode::Hex: return s.GETNUMOFHEXLINES;
        default: return s.FILECOUNT_TREE;
    }
}

std::string_view full_view_line(State& s, int64_t m) {
    // Must precede the Directory case, where m = 0 would turn m - 1 into a huge size_t index.
    if (m < 1 || m > full_view_line_count(s)) return {};
    switch (s.mode.view()) {
        case Mode::Directory: return s.FILEARRAY[static_cast<size_t>(m - 1)];
        case Mode::Hex: s.HEXLINE = GETHEXLINE(s, m); return s.HEXLINE;
        default: return tree_line(s, m);
    }
}

}  // namespace brimlow
