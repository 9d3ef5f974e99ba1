// The filter index: the numbers of the lines of the full view that match a pattern, in
// ascending order, each at most once. Built here, drawn nowhere: the command that runs a filter
// (app/) shows the panel, the busy status and the result, and hands every filter a
// scan::Progress that shows how far it got and says when to stop.
//
// How a line matches depends on the view:
//   directory list and tree list: the whole line matches the wildcard pattern, ignoring ASCII
//     case (Mirovka_Wildcard_CaseInsensitive);
//   hex view: the 64-byte records, upper-cased with NUL bytes as spaces, tested with
//     EXACTANDWILDCARDUNDERONEROOF against the upper-cased pattern (a pattern with '*' or '#'
//     matches whole records, one without is found anywhere in a record); when neither a record
//     nor its successor matches alone but the two joined do, both are taken.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "list/hex.h"
#include "scan/progress.h"
#include "state/state.h"

namespace brimlow {

// Fills dst[0, count x HEX_RECORD_BYTES) with the raw bytes of records first .. first + count
// - 1 (1-based); bytes past the end of the file read as 0.
using HexRecordReader = std::function<void(int64_t first, int64_t count, char* dst)>;

// Directory list: tests FILEARRAY(1 .. FILECOUNT_DIR), the five trailer lines included.
// Replaces FILEARRAY_FILTERFASTER with the matches and returns their number. Tells `progress`
// the lines tested; when it stops them, returns -1 and leaves FILEARRAY_FILTERFASTER as it was.
int64_t filter_directory_index(State& s, const std::string& pattern,
                               scan::Progress& progress = scan::unwatched());
// Tree list held in the path pool: tests FILEARRAY_TREE(1 .. FILECOUNT_TREE). Replaces
// FILEARRAY_FILTERFASTER and returns the number of matches; stopped, as above.
int64_t filter_tree_index(State& s, const std::string& pattern,
                          scan::Progress& progress = scan::unwatched());

// The hex-view filter over records 1 .. `records`, read through `read` HEX_CACHE_RECORDS at a
// time: the matches in ascending order. `pattern` is not empty. Patterns without wildcards are
// found by one substring scan per block (the hits mapped to records and to pairs of
// neighbouring records); patterns with them are matched record by record. Both give exactly
// the index of the record-by-record procedure. `progress` looks once before the first record
// (look_now(0)) and is then told the records decided, at every count it is due at and at each
// block's end; stopped after record k, the index holds the matches of records 1 .. k.
std::vector<int64_t> hex_filter_index(int64_t records, std::string_view pattern,
                                      const HexRecordReader& read, scan::Progress& progress);

// The sum of the 1-based positions of the first '*' and the first '#' (0: no wildcard).
int64_t wildcard_positions(std::string_view pattern);

// Line n (1-based) of the filtered view: line FILEARRAY_FILTERFASTER(n) of the full view
// (list/view.h). Outside 1 .. the index's size: the empty text.
std::string_view FILEARRAY_FILTERFUNCTION(State& s, int64_t n);

}  // namespace brimlow
