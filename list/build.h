// The list builders: the directory records of the last listing become the directory list
// (per-entry columns, entry lines and five trailer lines), the tree lines of the last walk
// become the tree list.
//
// Blocks: the directory records live in MHANDLEXMM (ENTRIES records, written by the listing),
// the tree lines in TREEBLOCK (TREEBLOCK_USED bytes, written by the file or directory walk).
// Each block has its own capacity, so listing a directory never disturbs the tree list that
// stays on show, which refers into TREEBLOCK rather than copying its lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scan/progress.h"
#include "state/state.h"

namespace brimlow {

// The line that stands for a tree that gave no line (it has no NUL).
inline constexpr std::string_view EMPTY_LIST_LINE = " Empty List";

// First half of the directory build. Reads ENTRIES directory records from MHANDLEXMM (never
// more than the block holds) and FIELDLINELEN. Writes FILETY, FILESI, FILESIRAW, FILETM,
// FILENA (ENTRIES + 1 elements each: the entries, then one spare empty element),
// POSIX_DIRCOUNT, POSIX_FILECOUNT, POSIX_FILEDIRCOUNT. Run it right after the listing, while
// ENTRIES still counts its records (a tree walk reuses ENTRIES). Tells `progress` the records
// done; it is not stopped (a stop is not looked for).
void build_directory_columns(State& s, scan::Progress& progress = scan::unwatched());

// Second half of the directory build: the lines. Reads the columns, POSIX_* counts and
// PATHTOENGAGE. Writes FILECOUNT = FILECOUNT_DIR = POSIX_FILEDIRCOUNT + 5, FIELDLINENUM =
// FIELDLINENUM_DIR (width of the grouped FILECOUNT), TOTALSIZE (sizes of all entries,
// directories included) and FILEARRAY: entry line k = FILETY + "  " + FILESI + "  " + FILETM
// + "  " + FILENA, then an empty line and the Path, Directories, Files and TotalSize lines.
// Tells `progress` the entries done; it is not stopped.
void build_directory_lines(State& s, scan::Progress& progress = scan::unwatched());

// The lines of a block of tree lines: its first `used` bytes (at most its capacity) cut after
// each NUL into `lines` (references into the block, each line with its NUL, appended); bytes
// after the last NUL make no line. `expected` lines are room made ahead (a hint). Tells
// `progress` the lines cut; false when it stopped them (`lines` then holds those cut so far).
bool cut_tree_lines(const Block& block, int64_t used, int64_t expected, std::vector<LineRef>& lines,
                    scan::Progress& progress);
// The lines a walk stored in a block (scan::file_walk's `lines`, which are what cutting the
// block gives), told to `progress` as cutting them tells it; false when it stopped them
// (`lines` then holds those up to the count it stopped at). So a walk's block is not read
// again to find its lines.
bool take_walk_lines(std::vector<LineRef>& lines, scan::Progress& progress);
// Makes `lines`, cut from TREEBLOCK, the tree list: FILEARRAY_TREE (the single line
// EMPTY_LIST_LINE when there is none), FILECOUNT_TREE (its lines) and FIELDLINENUM_TREE.
void set_tree_list(Lists& s, std::vector<LineRef> lines);
// The tree build: TREEBLOCK's first TREEBLOCK_USED bytes cut (ENTRIES lines expected) and made
// the tree list; stopped by `progress`, the list holds the lines cut so far.
void build_tree_list(Lists& s, scan::Progress& progress = scan::unwatched());
// The same from the lines the walk that filled TREEBLOCK stored (take_walk_lines).
void build_tree_list(Lists& s, std::vector<LineRef> walk_lines, scan::Progress& progress);

// The text that says the tree did not fit the path pool and where its size is set.
std::string pool_full_text(const Lists& s);
// What the last walk left out (tree_left_out), a sentence for each reason it has a count for,
// without the final full stop: "N entries were left out: their paths pass 4,096 bytes", "N
// directories were left out: the limit of open files left no descriptor to open them".
std::vector<std::string> left_out_texts(const Lists& s);

// Tree line k (1-based) as the build left it: the line with its NUL, or EMPTY_LIST_LINE.
// Outside 1..FILECOUNT_TREE: the empty text.
std::string_view tree_line(const Lists& s, int64_t k);

}  // namespace brimlow
