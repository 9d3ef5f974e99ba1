// The scans as the program runs them: the directory listed into the directory records' block,
// the tree counted (its lines echoed to standard output) and walked into the tree block. Each
// sets the counters the program reports (ENTRIES, FLD, FLS, POOLTOHOUSEPATHS_REALSIZE,
// TREEBLOCK_USED).
#pragma once

#include <string>

#include "app/state.h"

namespace brimlow {

// Lists PATHTOENGAGE (the current directory) into MHANDLEXMM.
void list_directory(State& s);
// Counts the tree below `walk_path` (ENTRIES, FLD, FLS).
void count_tree(State& s, const std::string& walk_path);
// Stores a line for every non-directory entry below `walk_path` in TREEBLOCK.
void walk_tree_files(State& s, const std::string& walk_path);
// Stores a line for every directory below `walk_path` in TREEBLOCK.
void walk_tree_directories(State& s, const std::string& walk_path);

}  // namespace brimlow
