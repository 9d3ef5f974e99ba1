// The filter command and, for the hex view, its progress bar and Esc check.
#include "app/cmd_filter.h"

#include "app/long_work.h"
#include "app/whole_seconds.h"
#include "console/system.h"
#include "input/panels.h"
#include "list/filter.h"
#include "list/format.h"
#include "list/view.h"
#include "screen/list_window.h"
#include "screen/navigation.h"
#include "screen/status.h"

namespace brimlow {

namespace {

constexpr const char* kTitle =
    "/(released): Case-Insensitive Filter Panel, only matching lines to be shown";
constexpr const char* kMessage = "Released '/'";

}  // namespace

int64_t filter_hex_view(State& s, console::Console& con, const std::string& pattern) {
    s.TIMESCROLLA = whole_seconds(con);
    LongWork work(s, con, RecordRun{s.GETNUMOFHEXLINES, RecordRun::Keys::EachRecord});
    const int32_t file = s.FFF;
    auto read = [file](int64_t first, int64_t count, char* dst) {
        console::ReadAt(file, (first - 1) * HEX_RECORD_BYTES, dst, count * HEX_RECORD_BYTES);
    };
    std::vector<int64_t> index = hex_filter_index(s.GETNUMOFHEXLINES, pattern, read, work);
    work.finish();
    s.FILEARRAY_FILTERFASTER = std::move(index);
    return static_cast<int64_t>(s.FILEARRAY_FILTERFASTER.size());
}

void filter_command(State& s, console::Console& con) {
    s.ISSLASHRELEASED = 0;
    mark_activity(s, con);
    const std::string pattern_before = s.F3PATTERN;
    s.F3PATTERN = DRAWBOXSHADOW3EXACTSLASH(s, con, 4, 3, 10, 91, kTitle);
    s.CRXINFO = con.CursorColumn();
    s.CRYINFO = con.CursorRow();
    UPDATENEXTTOCCL_BUSY(s, con, kMessage);

    if (s.F3PATTERN.empty()) {
        take_counts_of_mode(s);
        s.FILTER_APPLY_FLAG = 0;
    } else {
        // Always over the full view, also when a filter is applied. The lists' filter shows
        // its progress when it takes a while; stopped with Esc, it leaves the view, its
        // filter and the pattern of the searches as they were.
        int64_t matches = 0;
        if (s.mode.view() != Mode::Hex) {
            const bool directory = s.mode.view() == Mode::Directory;
            LongWork work(s, con, "filter",
                          {kMessage, "lines", 0, directory ? s.FILECOUNT_DIR : s.FILECOUNT_TREE,
                           0, true});
            matches = directory ? filter_directory_index(s, s.F3PATTERN, work)
                                : filter_tree_index(s, s.F3PATTERN, work);
            work.finish();
            if (work.stopped()) {
                s.F3PATTERN = pattern_before;
                UPDATEWINDOWFRAME(s, con, s.NORMALFRGR, s.NORMALBCKGR);  // the panel goes
                locate_hidden(s, con, s.CRYINFO, s.CRXINFO);
                UPDATENEXTTOCCL_DONE(s, con, std::string(kMessage) + "; " + work.stopped_text());
                return;
            }
        } else {
            matches = filter_hex_view(s, con, s.F3PATTERN);
        }
        s.FILECOUNT = matches;
        s.FILECOUNT_FILTER = matches;
        s.FIELDLINENUM = static_cast<int64_t>(ADDCOMMAS(matches).size());
        s.FIELDLINENUM_FILTER = s.FIELDLINENUM;
        s.FILTER_APPLY_FLAG = 1;
    }

    view_reset(s, con);
    locate_hidden(s, con, s.CRYINFO, s.CRXINFO);
    UPDATENEXTTOCCL_DONE(s, con, kMessage);
}

void filter_on_slash(State& s, console::Console& con) {
    if (s.ISSLASHRELEASED == 1) filter_command(s, con);
}

}  // namespace brimlow
