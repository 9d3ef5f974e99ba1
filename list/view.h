// The list in view, chosen by the mode (s.mode.view(), state/mode.h): the directory list, the
// tree list, the hex lines of the open file, or (with a filter applied) the matches of the
// filter. Both answers, the line count and line n, come from the same row of the choice:
//
//   mode                          line count            line n
//   a filter applied              FILECOUNT_FILTER      FILEARRAY_FILTERFUNCTION(n): line
//                                 (at most the index)   FILEARRAY_FILTERFASTER(n) of the rows below
//   Directory (DIRORTREE_FLAG)    FILEARRAY's lines     FILEARRAY(n)
//   TreeFILE, TreeDIRECTORY       FILECOUNT_TREE        FILEARRAY_TREE(n)
//   hex view (all three flags 0)  GETNUMOFHEXLINES      GETHEXLINE(n)
//
// Every command that changes the list in view sets FILECOUNT to its line count.
#pragma once

#include <cstdint>
#include <string_view>

#include "state/state.h"

namespace brimlow {

// FILECOUNT and FIELDLINENUM from the pair of the mode in view: FILECOUNT_DIR and
// FIELDLINENUM_DIR in Directory mode, FILECOUNT_TREE and FIELDLINENUM_TREE in the tree modes,
// GETNUMOFHEXLINES and hex_number_width in the hex view.
void take_counts_of_mode(State& s);

// True in the hex view (DIRORTREE_FLAG, TREEDUMPPOOLFLAG and TREEDUMPPOOL_DIRONLYFLAG all 0).
bool in_hex_view(const Lists& s);

// How many lines the list in view has (the same as FILECOUNT once a command set it).
int64_t line_count_in_view(const State& s);
// Line k (1-based) of the list in view; callers keep 1 <= k <= line_count_in_view. A hex line
// is formatted into HEXLINE, so the text stays valid until the next call.
std::string_view line_in_view(State& s, int64_t k);

// The full view under any filter, chosen by the mode alone: its line count, and its line m
// (1-based; outside 1..full_view_line_count the empty text).
int64_t full_view_line_count(const State& s);
std::string_view full_view_line(State& s, int64_t m);

}  // namespace brimlow
