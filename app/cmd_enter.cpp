#include "app/cmd_enter.h"

#include "app/cmd_modes.h"
#include "app/long_work.h"
#include "app/scans.h"
#include "console/system.h"
#include "input/key_flags.h"
#include "list/build.h"
#include "list/format.h"
#include "list/hex.h"
#include "list/line_layout.h"
#include "list/view.h"
#include "screen/navigation.h"
#include "screen/status.h"

namespace brimlow {

namespace {

using namespace console::key;

// The input that started the command, as the status row names it.
std::string trigger(const Keys& s) {
    if (s.DOUBLE_LCTRLKEY == 1) return "Double_LCTRLkey";
    if (s.ISBUTTON3RELEASED_FLAG == 1) return "Button3 released";
    return "Enter released";
}

// Makes `name` the current directory. A directory that cannot be entered (gone, no
// permission, replaced by a file) leaves the working directory and PATHTOENGAGE as they were.
void change_directory(State& s, const std::string& name) {
    if (!console::ChangeDir(name + "/")) return;
    std::string now = console::CurrentDir();
    if (now.empty()) {  // entered, but it cannot be named: go back where we were
        console::ChangeDir(s.PATHTOENGAGE);
        return;
    }
    if (now.back() != '/') now += '/';
    s.PATHTOENGAGE = now;
}

void enter_directory(State& s, console::Console& con, const std::string& name) {
    const std::string before = s.PATHTOENGAGE, title = con.Title();
    const int16_t sorted = s.WHICHCOLUMNISSORTED;
    const int64_t entries = s.ENTRIES, pool_used = s.POOLTOHOUSEPATHS_REALSIZE;
    s.WHICHCOLUMNISSORTED = 0;
    change_directory(s, name);
    con.SetTitle(directory_title(s, s.YDIMROW));
    const std::string why = trigger(s);
    UPDATENEXTTOCCL_BUSY(s, con, why);
    s.FILTER_APPLY_FLAG = 0;
    // The listing is read again even when the directory could not be entered, so the list
    // shows what is on disk now. A listing stopped with Esc leaves the program where it was:
    // the directory, its list (the records' block aside, which only the build reads) and the
    // title.
    {
        LongWork work(s, con, "listing", {why, "entries", 0, 0, 0, true});
        const bool listed = list_directory(s, work);
        work.finish();
        if (!listed) {
            if (s.PATHTOENGAGE != before && console::ChangeDir(before)) s.PATHTOENGAGE = before;
            s.WHICHCOLUMNISSORTED = sorted;
            s.ENTRIES = entries;
            s.POOLTOHOUSEPATHS_REALSIZE = pool_used;
            con.SetTitle(title);
            UPDATENEXTTOCCL_DONE(s, con, why + "; " + work.stopped_text());
            return;
        }
    }
    {
        LongWork work(s, con, "columns", {why, "entries", 0, s.ENTRIES, 0, false});
        build_directory_columns(s, work);
        work.finish();
    }
    {
        LongWork work(s, con, "list", {why, "entries", 0, s.POSIX_FILEDIRCOUNT, 0, false});
        build_directory_lines(s, work);
        work.finish();
    }
    UPDATENEXTTOCCL_DONE(s, con, "");
    view_reset_window(s, con);
    s.FIELDLINENUM = static_cast<int64_t>(ADDCOMMAS(s.FILECOUNT).size());
    UPDATENEXTTOCCL_DONE(s, con, why);
    s.at_first_line();
    UPDATECLL(s, con, s.CURRENTLINE);
    con.Display();
}

void open_file(State& s, console::Console& con, const std::string& name) {
    const std::string title = directory_title(s, s.YDIMROW);
    con.SetTitle(title + "; File: " + name + "; 'Backspace' to go back");
    UPDATENEXTTOCCL_BUSY(s, con, "");
    if (!open_hex_file(s, name)) {
        // Gone, unreadable or no longer a regular file: the directory list stays in view.
        con.SetTitle(title);
        UPDATENEXTTOCCL_DONE(s, con, "");
        return;
    }
    s.mode.hex_opened();
    take_counts_of_mode(s);
    view_reset(s, con);
    UPDATENEXTTOCCL_DONE(s, con, "");
}

bool enter_triggered(State& s, console::Console& con) {
    const bool enter_released =
        s.ISENTERRELEASED_FLAG == 1 && con.KeyDown(RAlt) == 0 && con.KeyDown(LAlt) == 0;
    return (s.ISBUTTON3RELEASED_FLAG == 1 || s.DOUBLE_LCTRLKEY == 1 || enter_released) &&
           s.mode.view() == Mode::Directory && s.FILTER_APPLY_FLAG == 0;
}

}  // namespace

void enter_command(State& s, console::Console& con) {
    if (enter_triggered(s, con)) {
        mark_activity(s, con);
        s.ISENTERRELEASED_FLAG = 0;
        const int64_t k = s.CURRENTLINE;
        if (k >= 1 && k <= s.POSIX_FILEDIRCOUNT && k <= static_cast<int64_t>(s.FILENA.size())) {
            const std::string name = s.FILENA[static_cast<size_t>(k - 1)];
            if (s.FILETY[static_cast<size_t>(k - 1)] == kDirectoryType)
                enter_directory(s, con, name);
            else
                open_file(s, con, name);
        }
    }
    if (s.DOUBLE_LCTRLKEY == 1) {
        s.DOUBLE_LCTRLKEY = 0;
        clear_tap_log(s, 2);
    }
}

void backspace_command(State& s, console::Console& con) {
    if (con.KeyDown(Backspace) == 0) return;
    mark_activity(s, con);
    s.LINESCROLLBENCHMARK = 0;
    s.PAGESCROLLBENCHMARK = 0;
    if (in_hex_view(s)) s.DOUBLE_LSHIFTKEY = 1;
}

}  // namespace brimlow
