#include "app/scans.h"

#include "scan/scan.h"

namespace brimlow {

void list_directory(State& s) {
    s.ENTRIES = 0;
    s.POOLTOHOUSEPATHS_REALSIZE = 0;
    MINGW_OpenReadCloseDIR(s.PATHTOENGAGE.c_str(), s.ENTRIES, s.MHANDLEXMM.data,
                           s.MHANDLEXMM.capacity, s.POOLTOHOUSEPATHS_REALSIZE);
}

void count_tree(State& s, const std::string& walk_path) {
    s.ENTRIES = 0;
    s.FLD = 0;
    s.FLS = 0;
    treedumpMORE(walk_path.c_str(), 0, 0, s.ENTRIES, s.FLD, s.FLS);
}

void walk_tree_files(State& s, const std::string& walk_path) {
    s.ENTRIES = 0;
    s.TREEBLOCK_USED = 0;
    treedumpPOOL(walk_path.c_str(), 0, 0, s.ENTRIES, s.TREEBLOCK.data, s.TREEBLOCK.capacity,
                 s.TREEBLOCK_USED);
}

void walk_tree_directories(State& s, const std::string& walk_path) {
    s.ENTRIES = 0;
    s.TREEBLOCK_USED = 0;
    treedumpPOOL_DIRonly(walk_path.c_str(), 0, 0, s.ENTRIES, s.TREEBLOCK.data,
                         s.TREEBLOCK.capacity, s.TREEBLOCK_USED);
}

}  // namespace brimlow
