// The program-wide state: data only, grouped by owner. Member names are the names the
// program's behaviour description gives (upper case); every routine that reads or writes
// program state takes a State&. Tests build a fresh State per case.
//
// Conventions kept from the description: truth values are -1/0, command flags 1/0, release
// flags -1/1/0; line numbers and array elements count from 1 (the vectors here are 0-based,
// so element k lives at [k - 1]).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace brimlow {

// Constants of the program.
inline constexpr const char* REVISION_TEXT = "7+++";
inline constexpr const char* REVDATE_TEXT = "2023-Jan-17";

// A tree line stored in a block: where it starts and how long it is, its NUL included.
struct LineRef {
    int64_t offset = 0;
    int64_t length = 0;
};

// A block of memory reserved once (lazily committed) and never moved.
struct Block {
    char* data = nullptr;
    int64_t capacity = 0;
};

struct State {
    // ---- constants and start-up values ----
    std::string REVISION = REVISION_TEXT;
    std::string REVDATE = REVDATE_TEXT;
    double SHUTDOWNDURATION = 4.0;
    double DCLICKTIME = 0.33;
    int16_t CURSORS = 30, CURSORE = 31;
    int64_t FRAMESPERSECOND = 500;
    uint64_t LASTHIT = 0;
    int64_t STEPPING = 10;
    int64_t NORMALFRGR = 3, NORMALBCKGR = 0;
    int64_t INVERSEFRGR = 0, INVERSEBCKGR = 3;
    int64_t PAGESCROLLBENCHMARK = 0, LINESCROLLBENCHMARK = 0;

    // ---- screen geometry ----
    int64_t XDIMCOL = 186;
    int64_t YDIMROW = 48;
    int64_t FIELDLINELEN = 19;
    int32_t HANDLE = 0;
    std::vector<std::string> FILEARRAYWINDOW;  // rows 1..YDIMROW, each XDIMCOL characters
    int64_t GETCL = 1;
    int16_t WHICHCOLUMNISSORTED = 0;

    // ---- folders and configuration ----
    std::string PSPLIKE;       // the program's folder, with a trailing "/"
    std::string PATHTOENGAGE;  // the directory listed, with a trailing "/"
    std::string WAITINGFORAKEY;
    std::string LINE1, LINE2, LINE3, LINE4;
    std::array<std::string, 40> POPULARFORMATS;

    // ---- fonts ----
    int32_t FNTHANDLE = 0, FNTHANDLEF = 0, FNTHANDLED = 0, FNTHANDLES = 0, FNTHANDLEV = 0,
            FNTHANDLEC = 0, FNTHANDLE4 = 0, FNTHANDLET = 0, FNTHANDLE8 = 0, FNTHANDLEA = 0,
            FNTHANDLEJ = 0;

    // ---- path pool ----
    int64_t POOLTOHOUSEPATHS_MAXSIZE = 5;  // gigabytes until the pool is allocated, then bytes
    int64_t POOLTOHOUSEPATHS_REALSIZE = 0;
    int64_t ENTRIES = 0;
    Block MHANDLEXMM;  // directory records of the last listing
    // counting-walk totals
    int64_t FLD = 0, FLS = 0;

    // ---- directory list ----
    std::vector<std::string> FILETY, FILESI, FILESIRAW, FILETM, FILENA;
    int64_t POSIX_DIRCOUNT = 0, POSIX_FILECOUNT = 0, POSIX_FILEDIRCOUNT = 0;
    int64_t TOTALSIZE = 0;
    std::vector<std::string> FILEARRAY;
    int64_t FILECOUNT_DIR = 0, FIELDLINENUM_DIR = 1;

    // ---- tree list ----
    // The tree lines live in a block of their own (TREEBLOCK), so listing a directory into
    // the pool never disturbs the tree list on show. FILEARRAY_TREE refers into it; a tree
    // that gave no line is the single line EMPTY_LIST_LINE (a LineRef with offset -1). Read
    // lines with tree_line() of list/build.h.
    Block TREEBLOCK;
    int64_t TREEBLOCK_USED = 0;
    std::vector<LineRef> FILEARRAY_TREE;
    int64_t FILECOUNT_TREE = 0, FIELDLINENUM_TREE = 1;

    // ---- list in view ----
    int64_t FILECOUNT = 0;
    int64_t FIELDLINENUM = 1;

    // ---- view state ----
    int64_t CURRENTLINE = 1;
    int64_t FILE_FRAME_X = 1, FILE_FRAME_Y = 1;
    int64_t CRX = 1, CRY = 1, CRXOLD = 1, CRYOLD = 1;
    int64_t CRXINFO = 1, CRYINFO = 1;

    // ---- modes ----
    int64_t DIRORTREE_FLAG = -1;
    int64_t TREEDUMPPOOLFLAG = 1;
    int64_t TREEDUMPPOOL_DIRONLYFLAG = 0;

    // ---- filter ----
    int64_t FILTER_APPLY_FLAG = 0;
    int64_t FILECOUNT_FILTER = 0;
    int64_t FIELDLINENUM_FILTER = 1;
    std::string F3PATTERN;

    // ---- keyboard flags ----
    int64_t LALT_RALT = 0, LSHIFT_RSHIFT = 0, LCTRL_RCTRL = 0;
    int64_t LCTRL_HOME = 0, RCTRL_HOME = 0, LCTRL_END = 0, RCTRL_END = 0;
    int64_t ISTILDERELEASED = 0, ISSLASHRELEASED = 0;

    // ---- pointer state ----
    int64_t BUTTONDOWN1 = 0, BUTTONDOWN2 = 0, BUTTONDOWN3 = 0, MWHEEL = 0;
};

}  // namespace brimlow
