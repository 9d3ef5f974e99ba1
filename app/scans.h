// The scans as the program runs them, on the helper threads of this process (four per CPU the
// process may run on, scan/workers.h): the directory listed into the directory records' block, the
// tree counted (its lines echoed to standard output) and walked into a block of tree lines. Each
// tells a progress the entries it has done and stops when that says so (scan/progress.h),
// keeping what it has read; it returns once its helpers are idle, with nothing left open.
// The program's thread alone touches the state.
#pragma once

#include <string>

#include "scan/progress.h"
#include "state/state.h"

namespace brimlow {

// What a tree walk ended with.
struct TreeWalk {
    int64_t counted = 0;          // entries the counting walk found (start-up's walk only)
    int64_t visited = 0;          // entries the walk visited, the count its progress was told
    int64_t lines = 0;            // lines made, as ENTRIES counts them
    int64_t used = 0;             // bytes of lines in the block (0 when the pool was full)
    scan::LeftOut left_out;       // entries left out: paths past 4,096 bytes, no descriptor
    bool pool_full = false;       // the lines did not fit: the block holds none
    bool stopped = false;         // the progress stopped it: its lines are the whole walk's first
    std::vector<LineRef> stored;  // the lines in the block, in its order
};

// Lists PATHTOENGAGE (the current directory) into MHANDLEXMM, setting ENTRIES and
// POOLTOHOUSEPATHS_REALSIZE. False when the progress stopped it (the records read so far are
// kept).
bool list_directory(Lists& s, scan::Progress& progress = scan::unwatched());
// Start-up's count and file walk of the tree below `walk_path`, from one read of the tree,
// into TREEBLOCK: the echo, FLD and FLS as the counting walk gives them, with its entries in
// `counted`; then ENTRIES, TREEBLOCK_USED and the lines as the file walk gives them.
TreeWalk count_and_walk_tree_files(Lists& s, const std::string& walk_path,
                                   scan::Progress& progress = scan::unwatched());
// The toggles' walks into `block` (the spare block: the tree list on show stays as it is): a
// line for every non-directory entry below `walk_path`, or for every directory.
TreeWalk walk_tree_files(Block& block, const std::string& walk_path, scan::Progress& progress);
TreeWalk walk_tree_directories(Block& block, const std::string& walk_path,
                               scan::Progress& progress);

}  // namespace brimlow
