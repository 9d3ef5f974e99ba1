// The scans as the program runs them, on the helper threads of this process (one per CPU the
// process may run on): the directory listed into the directory records' block, the tree
// counted (its lines echoed to standard output) and walked into the tree block. Each sets the
// counters the program reports (ENTRIES, FLD, FLS, POOLTOHOUSEPATHS_REALSIZE, TREEBLOCK_USED).
// The program's thread alone touches the state; the scans return once their helpers are idle.
#pragma once

#include <string>

#include "app/state.h"

namespace brimlow {

// What a tree walk into TREEBLOCK ended with.
struct TreeWalk {
    int64_t counted = 0;     // entries the counting walk found (start-up's walk only)
    bool pool_full = false;  // the lines did not fit: TREEBLOCK_USED is 0
};

// Lists PATHTOENGAGE (the current directory) into MHANDLEXMM.
void list_directory(Lists& s);
// Start-up's count and file walk of the tree below `walk_path`, from one read of the tree:
// the echo, FLD and FLS as the counting walk gives them, with its entries in `counted`; then
// ENTRIES and the lines as the file walk gives them.
TreeWalk count_and_walk_tree_files(Lists& s, const std::string& walk_path);
// Stores a line for every non-directory entry below `walk_path` in TREEBLOCK.
TreeWalk walk_tree_files(Lists& s, const std::string& walk_path);
// Stores a line for every directory below `walk_path` in TREEBLOCK.
TreeWalk walk_tree_directories(Lists& s, const std::string& walk_path);

// The text that says the tree did not fit the path pool and where its size is set.
std::string pool_full_text(const Lists& s);

}  // namespace brimlow
