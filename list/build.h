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
#include <string_view>

#include "app/state.h"

namespace brimlow {

// The line that stands for a tree that gave no line (it has no NUL).
inline constexpr std::string_view EMPTY_LIST_LINE = " Empty List";

// First half of the directory build. Reads ENTRIES directory records from MHANDLEXMM (never
// more than the block holds) and FIELDLINELEN. Writes FILETY, FILESI, FILESIRAW, FILETM,
// FILENA (ENTRIES + 1 elements each: the entries, then one spare empty element),
// POSIX_DIRCOUNT, POSIX_FILECOUNT, POSIX_FILEDIRCOUNT. Run it right after the listing, while
// ENTRIES still counts its records (a tree walk reuses ENTRIES).
void build_directory_columns(State& s);

// Second half of the directory build: the lines. Reads the columns, POSIX_* counts and
// PATHTOENGAGE. Writes FILECOUNT = FILECOUNT_DIR = POSIX_FILEDIRCOUNT + 5, FIELDLINENUM =
// FIELDLINENUM_DIR (width of the grouped FILECOUNT), TOTALSIZE (sizes of all entries,
// directories included) and FILEARRAY: entry line k = FILETY + "  " + FILESI + "  " + FILETM
// + "  " + FILENA, then an empty line and the Path, Directories, Files and TotalSize lines.
void build_directory_lines(State& s);

// The tree build. Cuts TREEBLOCK's first TREEBLOCK_USED bytes after each NUL into
// FILEARRAY_TREE (references into the block, each line with its NUL); bytes after the last
// NUL make no line. A tree with no line gives the single line EMPTY_LIST_LINE. Writes
// FILEARRAY_TREE, FILECOUNT_TREE (its lines) and FIELDLINENUM_TREE.
void build_tree_list(Lists& s);

// Tree line k (1-based) as the build left it: the line with its NUL, or EMPTY_LIST_LINE.
// Outside 1..FILECOUNT_TREE: the empty text.
std::string_view tree_line(const Lists& s, int64_t k);

}  // namespace brimlow
