#include "app/cmd_modes.h"

#include "app/scans.h"
#include "input/key_flags.h"
#include "list/build.h"
#include "list/view.h"
#include "screen/navigation.h"
#include "screen/status.h"

namespace brimlow {

namespace {

enum class Walk { Files, Directories };

// The steps both toggles share; `switch_mode` flips the mode flags after the walk.
template <typename SwitchMode>
void toggle(State& s, console::Console& con, Walk walk, const std::string& message,
            SwitchMode switch_mode) {
    begin_status(s, con, message);
    con.SetTitle(directory_title(s, s.YDIMROW));
    const TreeWalk walked = walk == Walk::Files ? walk_tree_files(s, walk_path(s))
                                                : walk_tree_directories(s, walk_path(s));
    build_tree_list(s);
    s.FILTER_APPLY_FLAG = 0;
    switch_mode();
    take_counts_of_mode(s);
    view_reset(s, con);
    // A tree larger than the pool leaves the list empty: the status row says why.
    end_status(s, con, walked.pool_full ? message + "; " + pool_full_text(s) : message);
}

}  // namespace

std::string directory_title(const State& s, int64_t rows) {
    return "Brimlow, " + std::to_string(s.XDIMCOL) + "x" + std::to_string(rows) + ", revision " +
           s.REVISION + "; Directory: " + s.PATHTOENGAGE;
}

std::string walk_path(const Lists& s) {
    const std::string& p = s.PATHTOENGAGE;
    return !p.empty() && p.back() == '/' ? p.substr(0, p.size() - 1) : p;
}

void toggle_tree_files(State& s, console::Console& con) {
    mark_activity(s, con);
    s.DOUBLE_LSHIFTKEY = 0;
    s.TREEDUMPPOOLFLAG = 1;
    clear_tap_log(s, 1);
    toggle(s, con, Walk::Files, "Pressed 'Double_LeftSHIFTkey'", [&] {
        s.DIRORTREE_FLAG = ~s.DIRORTREE_FLAG;
        s.TREEDUMPPOOLFLAG = 1;
        s.TREEDUMPPOOL_DIRONLYFLAG = 0;
    });
}

void toggle_tree_directories(State& s, console::Console& con) {
    mark_activity(s, con);
    s.DOUBLE_RSHIFTKEY = 0;
    clear_tap_log(s, 5);
    toggle(s, con, Walk::Directories, "Pressed 'Double_RightSHIFTkey'", [&] {
        if (s.DIRORTREE_FLAG != 0)
            s.DIRORTREE_FLAG = ~s.DIRORTREE_FLAG;
        else if (s.TREEDUMPPOOL_DIRONLYFLAG == 1)
            s.DIRORTREE_FLAG = ~s.DIRORTREE_FLAG;
        s.TREEDUMPPOOL_DIRONLYFLAG = 1;
        s.TREEDUMPPOOLFLAG = 0;
    });
}

void toggles_on_double_taps(State& s, console::Console& con) {
    if (s.DOUBLE_LSHIFTKEY == 1) toggle_tree_files(s, con);
    if (s.DOUBLE_RSHIFTKEY == 1) toggle_tree_directories(s, con);
}

}  // namespace brimlow
