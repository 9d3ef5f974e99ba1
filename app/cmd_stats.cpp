#include "app/cmd_stats.h"

#include <string>

#include "app/long_work.h"
#include "list/format.h"
#include "list/stats.h"
#include "list/view.h"
#include "screen/boxes.h"
#include "screen/list_window.h"
#include "screen/navigation.h"
#include "screen/status.h"

namespace brimlow {

namespace {

using console::Console;

constexpr const char* kTrigger = "Held 'RightButton' for 4 seconds";
constexpr const char* kTitle = "Popular File Types Statistics (within the whole list)";
constexpr int64_t kBoxColour = 2, kBoxTop = 3, kBoxLeft = 3, kBoxBottom = 46, kBoxRight = 65;
constexpr int64_t kFirstRow = 5, kColumn = 5;
constexpr int64_t kMinRows = 48;
constexpr double kWaitPause = 0.005;  // seconds slept per look at the input while the box waits

std::string right_aligned(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// Rows 5-44: "Found <count> <pattern> files in <bytes> bytes", colours 7 and 11 on 2 by turns.
void print_counts(Settings& s, Console& con, const PopularFormatCounts& counts) {
    for (size_t k = 0; k < counts.size(); ++k) {
        con.Color(k % 2 == 0 ? 7 : 11, kBoxColour);
        const std::string row = "Found " + right_aligned(ADDCOMMAS(counts[k].files), 12) + " " +
                                right_aligned(s.POPULARFORMATS[k], 6) + " files in " +
                                right_aligned(ADDCOMMAS(counts[k].bytes), 18) + " bytes";
        print_clipped(s, con, kFirstRow + static_cast<int64_t>(k), kColumn, row);
    }
}

// Drops the typed keys and mouse events that were waiting, presents, then waits for a left or
// middle button press, a wheel turn or a typed key. Sleeps between looks, so the wait costs no
// processor time and lets a virtual clock move.
void wait_for_the_user(Console& con) {
    while (!con.InKey().empty()) {
    }
    while (con.MouseInput() != 0) {
    }
    con.Display();
    for (;;) {
        con.MouseInput();  // the state below is that of the last event taken
        if (con.MouseButton(1) != 0 || con.MouseButton(3) != 0 || con.MouseWheel() != 0) return;
        if (!con.InKey().empty()) return;
        con.Delay(kWaitPause);
    }
}

}  // namespace

void statistics_command(State& s, Console& con) {
    UPDATENEXTTOCCL_BUSY(s, con, kTrigger);
    s.FILTER_APPLY_FLAG = 0;
    s.mode.switched();
    take_counts_of_mode(s);
    view_reset(s, con);
    if (s.YDIMROW >= kMinRows && s.mode.view() != Mode::Directory) {
        DRAWBOXSHADOWINFO(s, con, kBoxColour, kBoxTop, kBoxLeft, kBoxBottom, kBoxRight, kTitle);
        // The count shows its progress on the status row; stopped with Esc, the box shows no
        // counts, only that it was stopped.
        const int64_t lines = full_view_line_count(s);
        LongWork work(s, con, "statistics", {kTrigger, "lines", 0, lines, 0, true});
        const PopularFormatCounts counts = count_popular_formats(s, work);
        work.finish();
        std::string message = kTrigger;
        if (work.stopped()) {
            con.Color(7, kBoxColour);
            print_clipped(s, con, kFirstRow, kColumn,
                          "Counting " + work.stopped_text() + " of " + ADDCOMMAS(lines) + ".");
            message += "; " + work.stopped_text();
        } else {
            print_counts(s, con, counts);
        }
        locate_hidden(s, con, s.CRYINFO, s.CRXINFO);
        UPDATENEXTTOCCL_DONE(s, con, message);
        wait_for_the_user(con);
        view_reset(s, con);
    }
    locate_hidden(s, con, s.CRYINFO, s.CRXINFO);
    UPDATENEXTTOCCL_DONE(s, con, kTrigger);
    con.Display();
}

}  // namespace brimlow
