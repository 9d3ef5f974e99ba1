#include "app/cmd_sort.h"

#include <algorithm>
#include <string>

#include "app/long_work.h"
#include "list/sort.h"
#include "screen/navigation.h"
#include "screen/status.h"

namespace brimlow {

namespace {

int64_t& release_flag(Keys& s, int16_t n) {
    switch (n) {
        case 1:
            return s.ISF1RELEASED_FLAG;
        case 2:
            return s.ISF2RELEASED_FLAG;
        case 3:
            return s.ISF3RELEASED_FLAG;
        default:
            return s.ISF4RELEASED_FLAG;
    }
}

// The entries the columns and lines really hold (never more than POSIX_FILEDIRCOUNT).
int64_t entries_held(const State& s) {
    const size_t held = std::min(
        {s.FILEARRAY.size(), s.FILETY.size(), s.FILESI.size(), s.FILETM.size(), s.FILENA.size()});
    return std::clamp<int64_t>(s.POSIX_FILEDIRCOUNT, 0, static_cast<int64_t>(held));
}

}  // namespace

void sort_by_column(State& s, console::Console& con, int16_t n) {
    mark_activity(s, con);
    release_flag(s, n) = 0;
    const int16_t sorted_before = s.WHICHCOLUMNISSORTED;
    s.WHICHCOLUMNISSORTED = n;
    // Appended, not "F" + std::to_string(n): GCC 12 misreads that at -O3 (a false -Wrestrict).
    const std::string message = std::string("F").append(std::to_string(n)).append(" released");
    begin_status(s, con, message);
    const int64_t ELEMENTS = entries_held(s);
    if (ELEMENTS < 2) return end_status(s, con, message);
    SortWorkspace ws(ELEMENTS);
    if (!ws.ok()) return end_status(s, con, message);  // no memory: the list stays as it was
    // The records built and ordered can be stopped (the list is not touched until then); the
    // write-back cannot, so the list is never left half sorted.
    LongWork work(s, con, "sort", {message, "records", 0, 3 * ELEMENTS, 0, true});
    const bool ordered = order_directory_list(s, n, ws, work);
    if (ordered) {
        work.set_stoppable(false);
        write_back_sorted(s, n, ws, work);
    }
    work.finish();
    if (!ordered) {
        s.WHICHCOLUMNISSORTED = sorted_before;
        return end_status(s, con, message + "; " + work.stopped_text());
    }
    view_reset(s, con);
    end_status(s, con, message);
}

void step_column_sorts_command(State& s, console::Console& con) {
    for (int16_t n = 1; n <= 4; ++n) {
        if (release_flag(s, n) != 1) continue;
        if (s.FILTER_APPLY_FLAG != 0) continue;
        if (con.KeyDown(console::key::RAlt) != 0 || con.KeyDown(console::key::LAlt) != 0) continue;
        if (s.DIRORTREE_FLAG == 0) continue;
        sort_by_column(s, con, n);
    }
}

}  // namespace brimlow
