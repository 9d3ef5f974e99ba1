// Start-up: from the constants to the first frame of the directory list. The steps are
// numbered as the start-up sequence of the program's description numbers them.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <limits>
#include <vector>

#include "app/cmd_enter.h"
#include "app/config.h"
#include "app/fonts.h"
#include "app/long_work.h"
#include "app/program.h"
#include "app/scans.h"
#include "console/system.h"
#include "list/build.h"
#include "list/format.h"
#include "list/line_layout.h"
#include "list/stats.h"
#include "scan/parallel.h"
#include "screen/help.h"
#include "screen/list_window.h"
#include "screen/navigation.h"
#include "screen/status.h"

namespace brimlow {

namespace {

constexpr int64_t kDefaultColumns = 186, kDefaultRows = 48, kDefaultPoolGb = 5;
constexpr int64_t kGigabyte = int64_t{1} << 30;

std::string with_slash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

// The name of the directory `path` (which ends in "/"), as a list names it: "c" for "/a/b/c/",
// "/" for the root directory.
std::string folder_name(const std::string& path) {
    const size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) return "/";
    const size_t slash = path.rfind('/', end);
    return path.substr(slash + 1, end - slash);
}

void wait_for_window(console::Console& con) {
    while (!con.WindowExists()) con.Delay(0.01);
    con.ScreenMove(102, 3);
}

// The handle of the font a font key picks.
int32_t font_for_key(const State& s, const std::string& key) {
    return s.*font_row_for_key(key).handle;
}

void font_choice(const State& s, console::Console& con, const std::string& key) {
    const int32_t handle = font_for_key(s, key);
    if (handle > 0) {
        con.SetFont(handle);
        con.Display();
    }
}

// Loads the fonts of the font table; returns the messages for the font files that did not load
// (each file once), which also go to standard error: the built-in font stands in for them.
std::vector<std::string> load_fonts(Settings& s, console::Console& con) {
    std::vector<console::Console::FontFile> files;
    for (const FontRow& row : kFontTable) files.push_back({s.PSPLIKE + row.file, row.size});
    const std::vector<int32_t> handles = con.LoadFonts(files);
    std::vector<std::string> missing;
    for (size_t i = 0; i < std::size(kFontTable); ++i) {
        const int32_t handle = handles[i];
        s.*kFontTable[i].handle = handle;
        const std::string message = "The font file " + files[i].file +
                                    " is missing or unreadable; the built-in font stands in "
                                    "(the fonts-pc and fonts-pc-extra packages provide it).";
        if (handle <= 0 && std::find(missing.begin(), missing.end(), message) == missing.end()) {
            std::cerr << "Brimlow: " << message << "\n";
            missing.push_back(message);
        }
    }
    return missing;
}

// Configured sizes that cannot give a usable screen: too small falls back to the defaults,
// larger than the desktop (in the font the configuration picks) is cut to what fits.
void check_screen_size(State& s, console::Console& con) {
    const console::Font& font = con.font_of(font_for_key(s, s.WAITINGFORAKEY));
    fit_screen_size(s.XDIMCOL, s.YDIMROW, font.width(), font.height(), con.DesktopWidth(),
                    con.DesktopHeight());
}

void report(console::Console& con, const std::string& text) {
    con.Print(con.Time() + text, true);
}

std::string title_size(const State& s) {
    return std::to_string(s.XDIMCOL) + "x" + std::to_string(s.YDIMROW + 1);
}

void resize_wait(State& s, console::Console& con) {
    s.WAITINGFORAKEY.clear();
    while (s.WAITINGFORAKEY.empty() && s.MWHEEL == 0) {
        if (con.MouseInput() != 0) {
            s.BUTTONDOWN1 = con.MouseButton(1);
            s.BUTTONDOWN2 = con.MouseButton(2);
            s.BUTTONDOWN3 = con.MouseButton(3);
            s.MWHEEL = con.MouseWheel();
        }
        const int64_t w = con.ResizeWidth() / con.FontWidth();
        const int64_t h = con.ResizeHeight() / con.FontHeight();
        locate_hidden(s, con, s.GETCL, 1);
        con.Print(con.Time() + " You can resize the window (_ResizeWidth\\_FontWidth=" +
                  std::to_string(w) + " x _ResizeHeight\\_FontHeight=" + std::to_string(h) +
                  "), waiting for a KeyPress/WheelTurn/TwoFingersOnPad...");
        s.WAITINGFORAKEY = con.InKey();
        con.Display();
    }
}

void resize_check(State& s, console::Console& con) {
    const int64_t w = con.ResizeWidth() / con.FontWidth();
    const int64_t h = con.ResizeHeight() / con.FontHeight();
    if ((w != s.XDIMCOL || h != s.YDIMROW + 1) && w >= kLeastColumns && h - 1 >= kLeastListRows) {
        s.XDIMCOL = w;
        s.YDIMROW = h - 1;
        con.NewScreen(s.XDIMCOL, s.YDIMROW + 1);
        con.Delay(0.001);
        size_window_rows(s);
        font_choice(s, con, s.WAITINGFORAKEY);
    }
    con.Delay(0.1);
}

// Ends the program with status 1 after a failure it cannot work with: the message on standard
// error and in the start-up report (in colour), where it waits for a key or a close.
[[noreturn]] void fail_at_start_up(State& s, console::Console& con, const std::string& message) {
    std::cerr << "Brimlow: " << message << "\n";
    report(con, " " + message);
    report(con, " Brimlow cannot go on: press a key to end it.");
    locate_hidden(s, con, con.CursorRow(), con.CursorColumn());
    SETORIGINALCOLORSCHEME(con);
    try {
        con.Display();
        while (con.InKey().empty()) con.Delay(0.02);
    } catch (const console::ProgramExit&) {
        // closed instead
    }
    throw console::ProgramExit{1};
}

// Reserves the pool's three blocks (the directory records, the tree lines, the spare block of
// a toggle's walk) of POOLTOHOUSEPATHS_MAXSIZE gigabytes, which becomes bytes; a pool that
// cannot be had ends the program, saying where its size is set.
void reserve_pool(State& s, console::Console& con) {
    const int64_t gigabytes = s.POOLTOHOUSEPATHS_MAXSIZE;
    auto refused = [&](const std::string& why) {
        fail_at_start_up(s, con,
                         "The path pool of " + std::to_string(gigabytes) +
                             " GB cannot be reserved (" + why +
                             "); the fourth line of Brimlow.ini sets its size in gigabytes: a "
                             "smaller pool may fit.");
    };
    if (gigabytes > std::numeric_limits<int64_t>::max() / kGigabyte / 3) refused("too large");
    const int64_t bytes = gigabytes * kGigabyte;
    Block* blocks[] = {&s.MHANDLEXMM, &s.TREEBLOCK, &s.spare_tree_block};
    for (Block* block : blocks) {
        char* data = console::MemTryNew(bytes);
        if (data == nullptr) {
            const std::string why = std::strerror(errno);
            for (Block* b : blocks) console::MemFree(b->data, b->capacity);
            refused(why);
        }
        *block = Block{data, bytes};
    }
    s.POOLTOHOUSEPATHS_MAXSIZE = bytes;
}

// Work that Esc does not stop (building what was read): its progress shows when it takes a
// while, and a close of the window ends the program from it.
template <typename Work>
void long_work(State& s, console::Console& con, const std::string& name, const char* noun,
               int64_t total, Work&& work) {
    LongWork progress(s, con, name, {"", noun, 0, total, 0, false});
    work(progress);
    progress.finish();
}

}  // namespace

void start_up(State& s, console::Console& con) {
    // 1. Constants and start-up values (the State's initialisers), the idle clock. The button
    // timers (TCURRENTT1 ... TLASTPRESS2) are not kept: nothing reads them.
    s.LASTHIT = static_cast<uint64_t>(EPOCHTIME(con));
    // 2. A first small screen, placed once the window is up.
    s.HANDLE = con.NewScreen(20, 6);
    wait_for_window(con);
    // 3. Default size; the popular formats.
    s.XDIMCOL = kDefaultColumns;
    s.YDIMROW = kDefaultRows;
    std::copy(kPopularFormats.begin(), kPopularFormats.end(), s.POPULARFORMATS.begin());
    // 4. Folders: the program's own and the directory to list, which becomes current.
    s.PSPLIKE = with_slash(console::CurrentDir());
    s.PATHTOENGAGE = with_slash(console::StartDir());
    console::ChangeDir(console::StartDir());
    // 5.-6. Fonts; bytes 0-31 are glyphs.
    const std::vector<std::string> missing_fonts = load_fonts(s, con);
    con.ControlCharacters(false);
    // 7.-8. Configuration.
    s.WAITINGFORAKEY.clear();
    s.LINE3.clear();
    std::array<std::string, 4> lines;
    if (console::FileExists(s.PSPLIKE + "Brimlow.ini") &&
        read_config_lines(s.PSPLIKE + "Brimlow.ini", lines)) {
        s.LINE1 = lines[0];
        s.LINE2 = lines[1];
        s.LINE3 = lines[2];
        s.LINE4 = lines[3];
        s.WAITINGFORAKEY = s.LINE1;
        s.XDIMCOL = numeric_value(s.LINE2);
        s.YDIMROW = numeric_value(s.LINE3);
        check_screen_size(s, con);
    }
    // A display of its own grid (a terminal) sets the size: its columns and rows, as if the
    // window had been resized to them.
    const std::optional<console::CellGrid> grid = con.OwnGrid();
    if (grid && grid->columns >= kLeastColumns && grid->rows - 1 >= kLeastListRows) {
        s.XDIMCOL = grid->columns;
        s.YDIMROW = grid->rows - 1;
    }
    // 9. Title.
    con.AllowFullScreen();
    con.SetTitle("Brimlow, " + title_size(s) + ", revision " + s.REVISION +
                 "; Current Directory: " + s.PATHTOENGAGE + "; Invoking Directory: " + s.PSPLIKE);
    // 10. The window grows to its size (unless the rows are configured).
    if (s.LINE3.empty()) {
        int64_t j = 6;
        for (int64_t i = 20; i <= s.XDIMCOL; ++i) {
            if (i % 3 == 0 && j <= s.YDIMROW) ++j;
            s.HANDLE = con.NewScreen(i, j);
            con.Display();
            con.Delay(0.3 / static_cast<double>(i));
        }
    }
    s.HANDLE = con.NewScreen(s.XDIMCOL, s.YDIMROW + 1);
    con.Display();
    // 11. Font choice.
    font_choice(s, con, s.WAITINGFORAKEY);
    con.Delay(0.1);
    wait_for_window(con);
    // 12.-13. Help text in colour 9 from the top left.
    s.FIELDLINELEN = kSizeColumn.width;
    locate_hidden(s, con, 1, 1);
    con.Color(9, 0);
    SHOWF1(s, con);
    std::string stop_report;  // what Esc stopped, for the report
    // 14.-15. Busy, and the report begins.
    UPDATENEXTTOCCL_BUSY(s, con, "");
    con.Print("", true);
    report(con, " Reading...");
    for (const std::string& message : missing_fonts) report(con, " " + message);
    con.Display();
    // 16. No filter.
    s.FILTER_APPLY_FLAG = 0;
    // 17. The pool.
    s.POOLTOHOUSEPATHS_MAXSIZE = kDefaultPoolGb;
    if (!s.LINE4.empty()) s.POOLTOHOUSEPATHS_MAXSIZE = numeric_value(s.LINE4);
    if (s.POOLTOHOUSEPATHS_MAXSIZE <= 0) s.POOLTOHOUSEPATHS_MAXSIZE = kDefaultPoolGb;
    const double g = static_cast<double>(s.POOLTOHOUSEPATHS_MAXSIZE);
    report(con, " Allocating" + report_number(g) + "GB for minimum" + report_number(g) +
                    "GB/4096 =~" + report_number(g * 1024 / 4096) +
                    "+ Million MaxLength filepaths (or more likely" + report_number(g) +
                    "GB/256 =~" + report_number(g * 1024 / 256) + "+ Million)...");
    reserve_pool(s, con);
    // 18.-19. The directory, into the pool, and its columns. Reading can be stopped with Esc:
    // the program goes on with what it read, and leaves the rest unread.
    bool listed;
    {
        LongWork work(s, con, "listing", {"", "entries", 0, 0, 0, true});
        listed = list_directory(s, work);
        work.finish();
        if (!listed) stop_report = " The listing was " + work.stopped_text() + "; the tree was not read.";
    }
    // A folder that may be entered but not listed (mode 311, or mode 0 or 644 or removed since
    // it was entered) gives no record, not even "..": the list shows "..", the way up, and the
    // report and the status row say why, as Enter does. Its tree is not read.
    std::string unlisted;
    if (listed && s.ENTRIES == 0) {
        unlisted = cannot_read_text(folder_name(s.PATHTOENGAGE),
                                    scan::unlisted_error(s.PATHTOENGAGE.c_str()));
        scan::list_way_up(parent_path(s.PATHTOENGAGE).c_str(), s.ENTRIES, s.MHANDLEXMM.data,
                          s.MHANDLEXMM.capacity, s.POOLTOHOUSEPATHS_REALSIZE);
        listed = false;
        stop_report = " " + unlisted + "; the tree was not read.";
    }
    long_work(s, con, "columns", "entries", s.ENTRIES,
              [&](scan::Progress& work) { build_directory_columns(s, work); });
    report(con, " All Directories-and-Files in the current DIRECTORY (counting '.' and '..'): " +
                    ADDCOMMAS(s.POSIX_FILEDIRCOUNT));
    con.Display();
    // 20.-21. The tree count and the tree walk, from one read of the tree. The walk path has
    // no trailing "/" (empty for the root directory, whose lines then start with "/").
    TreeWalk walked;
    if (listed) {
        const std::string walk_path = s.PATHTOENGAGE.substr(0, s.PATHTOENGAGE.size() - 1);
        LongWork work(s, con, "walk", {"", "entries", 0, 0, 0, true});
        walked = count_and_walk_tree_files(s, walk_path, work);
        work.finish();
        if (walked.stopped) {
            stop_report = " The walk was " + work.stopped_text() + "; the tree views show what it read.";
        } else {
            s.file_walk_entries = walked.visited;
            s.directory_walk_entries = s.FLD;
        }
        report(con, " All Directories-and-Files in the current TREE (not counting '.' and '..'): " +
                        ADDCOMMAS(walked.counted) + " where " + ADDCOMMAS(s.FLD - 1) + "/" +
                        ADDCOMMAS(s.FLS) + " Directories/Files");
    } else {
        s.ENTRIES = 0;
        s.TREEBLOCK_USED = 0;
    }
    report(con, " Done Reading.");
    // A tree larger than the pool leaves the tree list empty: say so, and where to change it.
    s.tree_pool_full = walked.pool_full;
    if (walked.pool_full) report(con, " " + pool_full_text(s) + ".");
    s.tree_left_out = walked.left_out;
    for (const std::string& text : left_out_texts(s)) report(con, " " + text + ".");
    if (!stop_report.empty()) report(con, stop_report);
    report(con, " Parsing...");
    con.Display();
    long_work(s, con, "lines", "lines", s.ENTRIES,
              [&](scan::Progress& work) { build_tree_list(s, std::move(walked.stored), work); });
    // 23.-25. Directory view; window rows; the directory list lines.
    s.FILTER_APPLY_FLAG = 0;
    s.mode = ViewMode();  // Directory mode, the tree list of files on the switch's other side
    size_window_rows(s);
    long_work(s, con, "list", "entries", s.POSIX_FILEDIRCOUNT,
              [&](scan::Progress& work) { build_directory_lines(s, work); });
    // 26. Done.
    report(con, " Done Parsing.");
    s.GETCL = con.CursorRow();
    UPDATENEXTTOCCL_DONE(s, con, "");
    con.Display();
    con.Limit(s.FRAMESPERSECOND);
    // 27.-29. The resize wait and check (unless the rows are configured). A terminal's grid
    // already has the size the check would give it, and its font is the terminal's: nothing
    // to wait for there.
    s.BUTTONDOWN1 = s.BUTTONDOWN2 = s.BUTTONDOWN3 = s.MWHEEL = 0;
    if (s.LINE3.empty() && !grid) {
        resize_wait(s, con);
        font_choice(s, con, s.WAITINGFORAKEY);
        resize_check(s, con);
    }
    // 30.-31. Placed, and titled with the final size.
    wait_for_window(con);
    con.SetTitle("Brimlow, " + title_size(s) + ", revision " + s.REVISION + "; Directory: " +
                 s.PATHTOENGAGE);
    con.Display();
    // 32.-33. The view state and the first display.
    s.reset_window();
    locate_hidden(s, con, s.CRY, s.CRX);
    con.Color(s.NORMALFRGR, s.NORMALBCKGR);
    UPDATEWINDOWFRAME(s, con, s.NORMALFRGR, s.NORMALBCKGR);
    UPDATECLINE(s, con, 1, 1, s.INVERSEFRGR, s.INVERSEBCKGR, 1);
    UPDATENEXTTOCCL_DONE(s, con, unlisted);
    s.at_first_line();
    UPDATECLL(s, con, s.CURRENTLINE);
    con.Display();
    // 34.-35. The pointer to the ribbon; the tree list holds files (the mode set at step 23).
    con.MouseMove(s.XDIMCOL - 2, s.YDIMROW - 9);
}

}  // namespace brimlow
