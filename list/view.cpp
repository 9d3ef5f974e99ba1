#include "list/view.h"

#include <cstdlib>

#include "list/build.h"
#include "list/hex.h"

namespace brimlow {

bool in_hex_view(const State& s) {
    return s.TREEDUMPPOOL_DIRONLYFLAG + s.TREEDUMPPOOLFLAG + std::llabs(s.DIRORTREE_FLAG) == 0;
}

int64_t line_count_in_view(const State& s) {
    if (s.FILTER_APPLY_FLAG != 0) return s.FILECOUNT_FILTER;
    if (s.DIRORTREE_FLAG != 0) return static_cast<int64_t>(s.FILEARRAY.size());
    return s.FILECOUNT_TREE;
}

std::string_view line_in_view(State& s, int64_t k) {
    if (s.DIRORTREE_FLAG != 0) return s.FILEARRAY[static_cast<size_t>(k - 1)];
    if (in_hex_view(s)) {
        s.HEXLINE = GETHEXLINE(s, k);
        return s.HEXLINE;
    }
    return tree_line(s, k);
}

}  // namespace brimlow
