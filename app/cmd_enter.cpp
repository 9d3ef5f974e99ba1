#include "app/cmd_enter.h"

#include <cerrno>
#include <cstring>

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
#include "scan/parallel.h"
#include "scan/scan.h"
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

// The most of a name the status row's "Cannot read" message shows.
constexpr size_t kShownName = 40;

// Why a directory cannot be read, in the status row's words, from the errno of the attempt.
std::string unreadable_reason(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
            return "permission denied";
        case ENOENT:
            return "it is gone";
        case ENOTDIR:
            return "it is no longer a directory";
        case ENAMETOOLONG:
            return "its path would pass " + ADDCOMMAS(scan::PATH_BUFFER_BYTES) + " bytes";
        default:
            break;
    }
    std::string text = std::strerror(error);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

}  // namespace

std::string cannot_read_text(const std::string& name, int error) {
    // A long name is cut, so the reason still shows on the status row.
    const std::string shown =
        name.size() > kShownName ? name.substr(0, kShownName - 3) + "..." : name;
    return "Cannot read DIRECTORY " + shown + ": " + unreadable_reason(error);
}

std::string parent_path(const std::string& path) {
    const size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) return "/";
    return path.substr(0, path.rfind('/', end) + 1);
}

namespace {

// Makes `name` the current directory and PATHTOENGAGE its path, when it can be listed there:
// it opens for reading, and its path with the final "/" and a NUL fits the walks' buffer of
// PATH_BUFFER_BYTES (the listing opens it by that path). Otherwise the working directory and
// PATHTOENGAGE stay as they were, and the errno that refused it is returned (0: entered).
// ".." cannot be looked up in a directory that may not be searched (mode 0 or 644, as a start
// folder may be): there it is the parent by path.
int change_directory(State& s, const console::WorkingDirHold& back, const std::string& name) {
    std::string target = name + "/";
    if (name == ".." && !console::DirReadable(target) && errno == EACCES)
        target = parent_path(s.PATHTOENGAGE);
    if (!console::DirReadable(target) || !console::ChangeDir(target)) return errno;
    std::string now = console::CurrentDir();
    int refused = now.empty() ? errno : 0;
    if (!now.empty() && now.back() != '/') now += '/';
    if (refused == 0 && static_cast<int64_t>(now.size()) + 1 > scan::PATH_BUFFER_BYTES)
        refused = ENAMETOOLONG;
    if (refused != 0) {
        back.go_back(s.PATHTOENGAGE);
        return refused;
    }
    s.PATHTOENGAGE = now;
    return 0;
}

// Enters a directory line. A directory that cannot be listed (it may be entered but not read,
// it vanished, its path is too long, it lost its read permission since it was listed) leaves
// the program where it was, as a listing stopped with Esc does: the working directory,
// PATHTOENGAGE, the list and its cursor line, the sorted column and the title; the status
// row says why. Every listing the program shows so has its ".." line, the way back up.
void enter_directory(State& s, console::Console& con, const std::string& name) {
    const std::string before = s.PATHTOENGAGE, title = con.Title();
    const int16_t sorted = s.WHICHCOLUMNISSORTED;
    const int64_t entries = s.ENTRIES, pool_used = s.POOLTOHOUSEPATHS_REALSIZE;
    const std::string why = trigger(s);
    const console::WorkingDirHold back;
    // Back where Enter began (the records' block aside, which only the build reads).
    auto stay = [&](const std::string& text) {
        if (s.PATHTOENGAGE != before) {
            back.go_back(before);
            s.PATHTOENGAGE = before;
        }
        s.WHICHCOLUMNISSORTED = sorted;
        s.ENTRIES = entries;
        s.POOLTOHOUSEPATHS_REALSIZE = pool_used;
        con.SetTitle(title);
        UPDATENEXTTOCCL_DONE(s, con, why + "; " + text);
    };
    const int refused = change_directory(s, back, name);
    if (refused != 0) {
        UPDATENEXTTOCCL_BUSY(s, con, why);
        return stay(cannot_read_text(name, refused));
    }
    s.WHICHCOLUMNISSORTED = 0;
    con.SetTitle(directory_title(s, s.YDIMROW));
    UPDATENEXTTOCCL_BUSY(s, con, why);
    s.FILTER_APPLY_FLAG = 0;
    {
        LongWork work(s, con, "listing", {why, "entries", 0, 0, 0, true});
        const bool listed = list_directory(s, work);
        work.finish();
        if (!listed) return stay(work.stopped_text());
    }
    // Every directory that opens lists "." and "..": a listing without a single entry means
    // the directory could no longer be listed by its path (its permission changed, it was
    // removed) between the check and the listing.
    if (s.ENTRIES == 0)
        return stay(cannot_read_text(name, scan::unlisted_error(s.PATHTOENGAGE.c_str())));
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
