#include "list/view.h"

#include <algorithm>
#include <cstdlib>

#include "list/build.h"
#include "list/filter.h"
#include "list/hex.h"

namespace brimlow {

void take_counts_of_mode(State& s) {
    const bool directory = s.DIRORTREE_FLAG != 0;
    s.FILECOUNT = directory ? s.FILECOUNT_DIR : s.FILECOUNT_TREE;
    s.FIELDLINENUM = directory ? s.FIELDLINENUM_DIR : s.FIELDLINENUM_TREE;
}

bool in_hex_view(const Lists& s) {
    return s.TREEDUMPPOOL_DIRONLYFLAG + s.TREEDUMPPOOLFLAG + std::llabs(s.DIRORTREE_FLAG) == 0;
}

int64_t line_count_in_view(const State& s) {
    if (s.FILTER_APPLY_FLAG != 0)
        return std::clamp<int64_t>(s.FILECOUNT_FILTER, 0,
                                   static_cast<int64_t>(s.FILEARRAY_FILTERFASTER.size()));
    return full_view_line_count(s);
}

std::string_view line_in_view(State& s, int64_t k) {
    if (s.FILTER_APPLY_FLAG != 0) return FILEARRAY_FILTERFUNCTION(s, k);
    return full_view_line(s, k);
}

int64_t full_view_line_count(const Lists& s) {
    if (s.DIRORTREE_FLAG != 0) return static_cast<int64_t>(s.FILEARRAY.size());
    return s.FILECOUNT_TREE;
}

std::string_view full_view_line(State& s, int64_t m) {
    if (m < 1 || m > full_view_line_count(s)) return {};
    if (s.DIRORTREE_FLAG != 0) return s.FILEARRAY[static_cast<size_t>(m - 1)];
    if (in_hex_view(s)) {
        s.HEXLINE = GETHEXLINE(s, m);
        return s.HEXLINE;
    }
    return tree_line(s, m);
}

}  // namespace brimlow
