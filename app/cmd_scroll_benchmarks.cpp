#include "app/cmd_scroll_benchmarks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "app/whole_seconds.h"
#include "list/format.h"
#include "screen/boxes.h"
#include "screen/list_window.h"
#include "screen/navigation.h"

namespace brimlow {

namespace {

// The run's length in whole seconds: 16 bits, at least 1. The sign is judged on the full
// difference, so a run across midnight of up to 32,767 seconds reports its true length;
// longer runs report 32,767.
int16_t elapsed_seconds(int64_t start, int64_t end) {
    return static_cast<int16_t>(
        std::min<int64_t>(elapsed_whole_seconds(start, end), std::numeric_limits<int16_t>::max()));
}

int64_t rounded(double value) {
    return static_cast<int64_t>(std::nearbyint(value));
}

// The end of either benchmark: the report, its flag back to 0, the frame presented.
void finish(State& s, console::Console& con, int64_t& flag) {
    s.TIMESCROLLB = whole_seconds(con);
    con.KeyClear();
    REPORTTIMETOSCROLL(s, con);
    flag = 0;
    con.Display();
}

}  // namespace

void step_line_scroll_benchmark(State& s, console::Console& con) {
    if (s.LSHIFT_RSHIFT == 0 && s.LINESCROLLBENCHMARK != 1) return;
    mark_activity(s, con);
    if (s.LINESCROLLBENCHMARK == 0) s.TIMESCROLLA = whole_seconds(con);
    s.LINESCROLLBENCHMARK = 1;
    // The window scrolls under the cursor line, which keeps its row.
    if (s.scroll_under_cursor()) {
        UPDATEWINDOWFRAME(s, con, s.NORMALFRGR, s.NORMALBCKGR);
        return;
    }
    finish(s, con, s.LINESCROLLBENCHMARK);
}

void step_page_scroll_benchmark(State& s, console::Console& con) {
    if (s.LCTRL_RCTRL != 0) {
        s.PAGESCROLLBENCHMARK = 1;
        s.TIMESCROLLA = whole_seconds(con);
    }
    if (s.PAGESCROLLBENCHMARK == 0) return;
    mark_activity(s, con);
    if (s.can_page_down()) {
        page_down(s, con);
        con.Display();
        return;
    }
    finish(s, con, s.PAGESCROLLBENCHMARK);
}

void REPORTTIMETOSCROLL(State& s, console::Console& con) {
    const int64_t row = con.CursorRow(), column = con.CursorColumn();
    const int16_t elapsed = elapsed_seconds(s.TIMESCROLLA, s.TIMESCROLLB);
    const int64_t status_row = s.YDIMROW + 1;
    locate_hidden(s, con, status_row, 1);
    con.Color(9, 0);
    // Appended, not "[" + std::string(...): GCC 12 misreads that at -O3 (a false -Wrestrict).
    std::string frame = "[";
    frame.append(static_cast<size_t>(std::max<int64_t>(s.XDIMCOL - 2, 0)), ' ').append("]");
    con.Print(frame);
    const std::string seconds = std::to_string(elapsed) + " second(s)";
    // Each running benchmark prints its report at the same place, the page report last; cut
    // at the row's end, so that on a narrow window the report never wraps and scrolls.
    auto report = [&](const std::string& text) {
        con.Color(4, 0);
        print_clipped(s, con, status_row, 2, text);
    };
    const bool long_form = s.XDIMCOL > 130;
    if (s.LINESCROLLBENCHMARK == 1) {
        if (long_form)
            report("DOWNed in " + seconds + ", or " +
                   ADDCOMMAS(rounded(static_cast<double>(s.FILECOUNT) / elapsed)) +
                   " LPS (Line-By-Line or Line granularity Scroll Rate; LPS stands for "
                   "Lines-Per-Second)");
        else
            report("DOWNed in " + seconds + ".");
    }
    if (s.PAGESCROLLBENCHMARK == 1) {
        if (long_form)
            report("PGDNed in " + seconds + ", or " +
                   ADDCOMMAS(rounded(static_cast<double>(s.FILECOUNT) /
                                     (static_cast<double>(s.YDIMROW) * elapsed))) +
                   " PPS (Page-By-Page or Page granularity Scroll Rate; PPS stands for "
                   "Pages-Per-Second)");
        else
            report("PGDNed in " + seconds + ".");
    }
    locate_hidden(s, con, row, column);
}

}  // namespace brimlow
