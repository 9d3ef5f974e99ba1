#include "app/scans.h"

#include "scan/parallel.h"
#include "scan/workers.h"

namespace brimlow {

namespace {

scan::Workers& helpers() { return scan::Workers::for_this_process(); }

}  // namespace

void list_directory(Lists& s) {
    s.ENTRIES = 0;
    s.POOLTOHOUSEPATHS_REALSIZE = 0;
    scan::list_directory(helpers(), s.PATHTOENGAGE.c_str(), s.ENTRIES, s.MHANDLEXMM.data,
                         s.MHANDLEXMM.capacity, s.POOLTOHOUSEPATHS_REALSIZE);
}

TreeWalk count_and_walk_tree_files(Lists& s, const std::string& walk_path) {
    scan::TreeCounts counts;
    s.ENTRIES = 0;
    s.TREEBLOCK_USED = 0;
    const int32_t result =
        scan::count_and_file_walk(helpers(), walk_path.c_str(), counts, s.ENTRIES,
                                  s.TREEBLOCK.data, s.TREEBLOCK.capacity, s.TREEBLOCK_USED);
    s.FLD = counts.fld;
    s.FLS = counts.fls;
    return TreeWalk{counts.entries, result == 1};
}

TreeWalk walk_tree_files(Lists& s, const std::string& walk_path) {
    s.ENTRIES = 0;
    s.TREEBLOCK_USED = 0;
    const int32_t result = scan::file_walk(helpers(), walk_path.c_str(), s.ENTRIES,
                                           s.TREEBLOCK.data, s.TREEBLOCK.capacity, s.TREEBLOCK_USED);
    return TreeWalk{0, result == 1};
}

TreeWalk walk_tree_directories(Lists& s, const std::string& walk_path) {
    s.ENTRIES = 0;
    s.TREEBLOCK_USED = 0;
    const int32_t result =
        scan::directory_walk(helpers(), walk_path.c_str(), s.ENTRIES, s.TREEBLOCK.data,
                             s.TREEBLOCK.capacity, s.TREEBLOCK_USED);
    return TreeWalk{0, result == 1};
}

std::string pool_full_text(const Lists& s) {
    return "The path pool (" + std::to_string(s.POOLTOHOUSEPATHS_MAXSIZE >> 30) +
           " GB) is full; the fourth line of Brimlow.ini sets its size in gigabytes";
}

}  // namespace brimlow
