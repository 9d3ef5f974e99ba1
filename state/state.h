// The program-wide state in owned parts, one struct each, kept together by State (the chief
// header). Member names are the names the program's behaviour description gives (upper case).
// A routine takes the parts it reads and writes (a State converts to each of them); the main
// loop and the commands written as one procedure over the whole program take the State.
// ARCHITECTURE.md says which layer writes which part. Tests build a fresh State per case.
//
// Conventions kept from the description: truth values are -1/0, command flags 1/0, release
// flags -1/1/0; line numbers and array elements count from 1 (the vectors here are 0-based,
// so element k lives at [k - 1]).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "scan/scan.h"
#include "state/mode.h"
#include "state/view.h"

namespace brimlow {

// Constants of the program.
inline constexpr const char* REVISION_TEXT = "7+++";
inline constexpr const char* REVDATE_TEXT = "2023-Jan-17";

// A tree line stored in a block: where it starts and how long it is, its NUL included.
using LineRef = scan::LineRef;

// A block of memory reserved once (lazily committed) and never moved.
struct Block {
    char* data = nullptr;
    int64_t capacity = 0;
};

// Constants, the configuration and what start-up finds (folders, fonts, colours, the popular
// formats). Written by start-up only.
struct Settings {
    std::string REVISION = REVISION_TEXT;
    std::string REVDATE = REVDATE_TEXT;
    double SHUTDOWNDURATION = 4.0;
    double DCLICKTIME = 0.33;
    int16_t CURSORS = 30, CURSORE = 31;
    int64_t FRAMESPERSECOND = 500;
    int64_t NORMALFRGR = 3, NORMALBCKGR = 0;
    int64_t INVERSEFRGR = 0, INVERSEBCKGR = 3;
    std::string PSPLIKE;  // the program's folder, with a trailing "/"
    std::string WAITINGFORAKEY;
    std::string LINE1, LINE2, LINE3, LINE4;
    std::array<std::string, 40> POPULARFORMATS;
    int32_t FNTHANDLE = 0, FNTHANDLEF = 0, FNTHANDLED = 0, FNTHANDLES = 0, FNTHANDLEV = 0,
            FNTHANDLEC = 0, FNTHANDLE4 = 0, FNTHANDLET = 0, FNTHANDLE8 = 0, FNTHANDLEA = 0,
            FNTHANDLEJ = 0;
};

// The pace of the main loop (the activity mark) and the timed loops (scroll benchmarks, hex
// filter, torus).
struct Timing {
    uint64_t LASTHIT = 0;
    int64_t STEPPING = 10;
    int64_t PAGESCROLLBENCHMARK = 0, LINESCROLLBENCHMARK = 0;
    int64_t TIMESCROLLA = 0, TIMESCROLLB = 0;
};

// The screen: its width, the window's rows as drawn, the status row's saved cursor, the
// sorted column's mark, full screen.
struct Screen {
    int64_t XDIMCOL = 186;
    int64_t FIELDLINELEN = 19;
    int32_t HANDLE = 0;
    std::vector<std::string> FILEARRAYWINDOW;  // rows 1..YDIMROW, each XDIMCOL characters
    int64_t GETCL = 1;
    int16_t WHICHCOLUMNISSORTED = 0;
    int64_t CRXINFO = 1, CRYINFO = 1;  // text cursor saved by a command's status bracket
    int64_t FULLS_FLAG = 0;
};

// The lists: the path pool and its counters, the directory list, the tree list, the width of
// the list in view's line numbers, the modes, the directory listed.
struct Lists {
    std::string PATHTOENGAGE;  // the directory listed, with a trailing "/"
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
    // A toggle walks into the spare block, which becomes TREEBLOCK once the walk and its list
    // are done (the old block's memory is then given back): until then the tree list stays
    // whole, so a stopped toggle leaves it as it was.
    Block spare_tree_block;
    // Entries the last whole walk of each kind visited: the next toggle's expected total.
    int64_t file_walk_entries = 0, directory_walk_entries = 0;
    // The last walk's lines did not fit the pool: the tree views say so until the next walk.
    bool tree_pool_full = false;
    // Entries the last walk left out (their paths would pass 4,096 bytes, or no descriptor was
    // free to open them): the tree views say how many until the next walk.
    scan::LeftOut tree_left_out;

    // ---- list in view ----
    int64_t FIELDLINENUM = 1;

    // ---- the view mode ----
    // Which list is in view; DIRORTREE_FLAG, TREEDUMPPOOLFLAG and TREEDUMPPOOL_DIRONLYFLAG are
    // read from it (state/mode.h).
    ViewMode mode;
};

// The hex view's file.
struct HexFile {
    // FFF is the open file's descriptor (0: none opened yet); it stays open after the hex view
    // is left and is closed when the next file is opened.
    int32_t FFF = 0;
    int64_t GETITINVARIABLE = 0;   // its length in bytes when opened
    int64_t GETNUMOFHEXLINES = 0;  // its hex lines: the hex view's line count
    int64_t hex_number_width = 1;  // the characters of GETNUMOFHEXLINES grouped with commas
    // The read-ahead block of the cached reader: 10,000 records of 64 bytes, upper-cased; it
    // serves records LASTELEMENT .. LASTELEMENT + 3999 (LASTELEMENT 0: nothing valid).
    std::vector<char> GET1000ELEMENTS;
    int64_t LASTELEMENT = 0;
    std::string HEXLINE;  // the last hex line formatted for the line source
};

// The filter, the searches' pattern and the input panels' kept texts.
struct Filter {
    int64_t FILTER_APPLY_FLAG = 0;
    int64_t FILECOUNT_FILTER = 0;
    int64_t FIELDLINENUM_FILTER = 1;
    std::vector<int64_t> FILEARRAY_FILTERFASTER;  // matching line numbers of the full view
    int64_t ISESCRELEASED = 0;
    std::string F3PATTERN;
    std::string INPUTLINE_TEXT;       // the search panel's kept text
    std::string INPUTLINESLASH_TEXT;  // the filter panel's kept text
};

// The keyboard flags: chords, release flags, double taps.
struct Keys {
    int64_t LALT_RALT = 0, LSHIFT_RSHIFT = 0, LCTRL_RCTRL = 0;
    int64_t LCTRL_HOME = 0, RCTRL_HOME = 0, LCTRL_END = 0, RCTRL_END = 0;
    int64_t ISTILDERELEASED = 0, ISSLASHRELEASED = 0;
    // Release flags: -1 while held, 1 for the one pass after the release, else 0. The ribbon
    // and the panel set F1-F4 and Enter to 1 themselves.
    int64_t ISF1RELEASED_FLAG = 0, ISF2RELEASED_FLAG = 0, ISF3RELEASED_FLAG = 0,
            ISF4RELEASED_FLAG = 0, ISF12RELEASED_FLAG = 0, ISENTERRELEASED_FLAG = 0,
            ISBUTTON3RELEASED_FLAG = 0;
    // Double taps of the six modifiers, index n - 1 for key n: 1 left Shift, 2 left Ctrl,
    // 3 left Alt, 4 right Alt, 5 right Shift, 6 right Ctrl. The tap log keeps the press times
    // of the last four taps (oldest first, 0 = empty); a consumer clears it with
    // clear_tap_log() (input/key_flags.h) together with its DOUBLE_ flag.
    std::array<int64_t, 6> KEYTAP_BUTTONDOWN{};
    std::array<double, 6> KEYTAP_PREVCLICK{};
    std::array<std::array<double, 4>, 6> KEYTAP_LOG_FIRSTDETECTION{};
    int64_t DOUBLE_LSHIFTKEY = 0, DOUBLE_LCTRLKEY = 0, DOUBLE_LALTKEY = 0, DOUBLE_RALTKEY = 0,
            DOUBLE_RSHIFTKEY = 0, DOUBLE_RCTRLKEY = 0;
};

// One mouse button followed across passes: its press, hold, release log, double click and
// drag. Each field gives the program's names for it, button 1's | button 2's.
struct ButtonTrack {
    // PREVCLICK1 | PREVCLICK2: Timer at the pass that first saw the press; 0 while up.
    double press = 0;
    // FORHOWLONGWASPRESSED1 | FORHOWLONGWASPRESSED2: seconds the press was held at the last
    // pass that saw it down (kept after the release).
    double held = 0;
    // SAVEMOUSEX2, SAVEMOUSEY2 | SAVEMOUSEXR, SAVEMOUSEYR: the cell the press began on.
    int64_t saved_x = 0, saved_y = 0;
    // SHUTDOWNISNOLONGER | SHUTDOWNISNOLONGERR: 1 once this press can no longer be a hold.
    int64_t hold_spent = 0;
    // BUTTON1LOG_FIRSTDETECTION | BUTTON2LOG_FIRSTDETECTION: the press times of the last four
    // releases, oldest first (0 = empty).
    std::array<double, 4> log{};
    // DOUBLE_LEFTCLICK | DOUBLE_RIGHTCLICK: a double click waits to be served.
    int64_t double_click = 0;
    // The drag (button 2 only). BUTTON2DOWN: 1 while it goes on; MOUSE2PRESS: Timer at its
    // first pass, in single precision; WIDENESSINIT, HIGHNESSINIT: its first cell (0: none).
    int64_t dragging = 0;
    float drag_press = 0;
    int64_t drag_x = 0, drag_y = 0;

    // Empties the release log, so no double click follows from it.
    void clear_log() { log = {}; }
};

// The pointer: buttons, the wheel, and the tracks of buttons 1 and 2.
struct Pointer {
    int64_t ASIFITISINKEY = 0;
    int64_t BUTTONDOWN1 = 0, BUTTONDOWN2 = 0, BUTTONDOWN3 = 0, MWHEEL = 0;
    int64_t HORMP = 0, VERMP = 0;  // the pointer cell of the pass, for the ribbon and the panel
    ButtonTrack button1, button2;  // left, right
};

// The tool ribbon and the right-side panel.
struct Panel {
    int64_t SCROLLBARFLAG = 0;        // 1 while the ribbon is shown
    int64_t B1WASDOWN = 0;            // the ribbon's one armed flag
    int64_t CRXOSC = 1, CRYOSC = 1;   // text cursor saved while the ribbon or panel is drawn
    int64_t SHOWRIGHTSIDEPANEL = 0;   // request: 1 open, -1 close
    int64_t RIGHTSIDEPANELFLAG = 0;   // -1 while the panel is shown
    int64_t RIBBONFLAG = 0;           // 1 while the panel is shown
    int64_t B1WASDOWN_OVERTOP = 0, B1WASDOWN_OVERPGUP = 0, B1WASDOWN_OVERUP = 0,
            B1WASDOWN_OVERF1 = 0, B1WASDOWN_OVERF2 = 0, B1WASDOWN_OVERF3 = 0,
            B1WASDOWN_OVERF4 = 0, B1WASDOWN_OVEREN = 0, B1WASDOWN_OVERSHIFT = 0,
            B1WASDOWN_OVERQUIT = 0, B1WASDOWN_OVERDN = 0, B1WASDOWN_OVERPGDN = 0,
            B1WASDOWN_OVERCEND = 0;
    // Step requests of the ribbon and the panel, served later in the same pass.
    int64_t SCROLLRIBBONUP = 0, SCROLLRIBBONDN = 0, SCROLLRIBBONPGUP = 0, SCROLLRIBBONPGDN = 0,
            SCROLLRIBBONTOP = 0, SCROLLRIBBONEND = 0;
    // 1 when this pass's step requests moved the view (a line or page step, top or end): that
    // comes after the pass repainted the cursor line, so the inverse line is drawn where it
    // belongs only at the next pass. Read by checkers, never by the program.
    int64_t step_request_served = 0;
};

// The whole program's state: every part, each member reached by its own name.
struct State : Settings, Timing, Screen, View, Lists, HexFile, Filter, Keys, Pointer, Panel {};

}  // namespace brimlow
