/*
 * Runs the directory listing and the tree walks on one shared set of helper threads and turns
 * their raw results into what the commands read. The listing and the start-up walk write into the
 * state's own lists, while the other two walks fill only the block they are given and the returned
 * TreeWalk. A stop is reported apart from a full pool, since both can happen in one walk.
 */
#include "app/scans.h"

#include "scan/parallel.h"
#include "scan/workers.h"

namespace brimlow {

namespace {

scan::Workers& helpers() { return scan::Workers::for_this_process(); }

constexpr int32_t kStopped = 2;

// A line was counted but none is kept: only a full pool does that (the overflow also ends
// the lines of a walk that goes on counting, and may be followed by a stop).
bool full(const TreeWalk& walk) { return walk.lines > 0 && walk.used == 0; }

}  // namespace

bool list_directory(Lists& s, scan::Progress& progress) {
    // Zeroed first, so no figures of an earlier list outlast a scan that writes none.
    s.ENTRIES = 0;
    s.POOLTOHOUSEPATHS_REALSIZE = 0;
    // Only a stop gives false; an unreadable directory still gives true, so the caller has to look
    // at ENTRIES as well.
    return scan::list_directory(helpers(), s.PATHTOENGAGE.c_str(), s.ENTRIES, s.MHANDLEXMM.data,
                                s.MHANDLEXMM.capacity, s.POOLTOHOUSEPATHS_REALSIZE, {},
                                progress) != kStopped;
}

TreeWalk count_and_walk_tree_files(Lists& s, const std::string& walk_path,
                                   scan::Progress& progress) {
    scan::TreeCounts counts;
    TreeWalk walk;
    s.ENTRIES = 0;
    s.TREEBLOCK_USED = 0;
    const int32_t result =
        scan::count_and_file_walk(helpers(), walk_path.c_str(), counts, s.ENTRIES, s.TREEBLOCK.data,
                                  s.TREEBLOCK.capacity, s.TREEBLOCK_USED, {}, progress,
                                  &walk.left_out, &walk.stored);
    s.FLD = counts.fld;
    s.FLS = counts.fls;
    walk.counted = walk.visited = counts.entries;
    walk.lines = s.ENTRIES;
    walk.used = s.TREEBLOCK_USED;
    // Needs lines and used already set: 5 lines with 0 bytes mean a full pool, 0 lines with 0
    // bytes just an empty tree.
    walk.pool_full = full(walk);
    walk.stopped = result == kStopped;
    return walk;
}

TreeWalk walk_tree_files(Block& block, const std::string& walk_path, scan::Progress& progress) {
    TreeWalk walk;
    const int32_t result = scan::file_walk(helpers(), walk_path.c_str(), walk.lines, block.data,
                                           block.capacity, walk.used, {}, progress, &walk.left_out,
                                           &walk.stored);
    // Read after the walk has returned, so it is the final count; counted stays 0 here.
    walk.visited = progress.told();
    walk.pool_full = full(walk);
    walk.stopped = result == kStopped;
    return walk;
}

TreeWalk walk_tree_directories(Block& block, const std::string& walk_path,
                               scan::Progress& progress) {
    TreeWalk walk;
    const int32_t result =
        scan::directory_walk(helpers(), walk_path.c_str(), walk.lines, block.data, block.capacity,
                             walk.used, {}, progress, &walk.left_out, &walk.stored);
    walk.visited = progress.told();
    walk.pool_full = full(walk);
    walk.stopped = result == kStopped;
    return walk;
}

}  // namespace brimlow
