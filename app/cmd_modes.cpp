#include "app/cmd_modes.h"

#include "app/long_work.h"
#include "app/scans.h"
#include "console/system.h"
#include "input/key_flags.h"
#include "list/build.h"
#include "list/view.h"
#include "screen/navigation.h"
#include "screen/status.h"

namespace brimlow {

namespace {

enum class Walk { Files, Directories };

// The steps both toggles share; `switch_mode` is the mode's step after the walk. The walk
// goes into the spare block and its list is cut apart before either touches the tree list on
// show: an Esc in either stops the toggle with the program as it was (the view, its list, the
// cursor line, the filter, the title, the mode), and the status row says so. `before` is the
// mode as it was before the toggle began.
void toggle(State& s, console::Console& con, Walk walk, const std::string& message, ViewMode before,
            void (ViewMode::*switch_mode)()) {
    begin_status(s, con, message);
    auto stopped = [&](const LongWork& work) {
        s.mode = before;
        console::MemRelease(s.spare_tree_block.data, s.spare_tree_block.capacity);
        end_status(s, con, message + "; " + work.stopped_text());
    };
    const bool files = walk == Walk::Files;
    int64_t& expected = files ? s.file_walk_entries : s.directory_walk_entries;
    TreeWalk walked;
    {
        LongWork work(s, con, "walk", {message, "entries", 0, expected, 0, true});
        walked = files ? walk_tree_files(s.spare_tree_block, walk_path(s), work)
                       : walk_tree_directories(s.spare_tree_block, walk_path(s), work);
        work.finish();
        if (work.stopped()) return stopped(work);
    }
    std::vector<LineRef> lines = std::move(walked.stored);
    {
        LongWork work(s, con, "lines", {message, "lines", 0, walked.lines, 0, true});
        const bool taken = take_walk_lines(lines, work);
        work.finish();
        if (!taken) return stopped(work);
    }
    // The new tree list takes the place of the old, whose memory goes back.
    expected = walked.visited;
    std::swap(s.TREEBLOCK, s.spare_tree_block);
    s.TREEBLOCK_USED = walked.used;
    s.ENTRIES = walked.lines;
    s.tree_pool_full = walked.pool_full;
    s.tree_left_out = walked.left_out;
    set_tree_list(s, std::move(lines));
    console::MemRelease(s.spare_tree_block.data, s.spare_tree_block.capacity);
    con.SetTitle(directory_title(s, s.YDIMROW));
    s.FILTER_APPLY_FLAG = 0;
    (s.mode.*switch_mode)();
    take_counts_of_mode(s);
    view_reset(s, con);
    // A tree larger than the pool leaves the list empty, and paths too long or a want of
    // descriptors leave entries out: the status row says so.
    std::string done = message;
    if (walked.pool_full) done += "; " + pool_full_text(s);
    for (const std::string& text : left_out_texts(s)) done += "; " + text;
    end_status(s, con, done);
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
    const ViewMode before = s.mode;  // what a stop puts back
    s.mode.file_toggle_begins();
    clear_tap_log(s, 1);
    toggle(s, con, Walk::Files, "Pressed 'Double_LeftSHIFTkey'", before,
           &ViewMode::tree_files_toggled);
}

void toggle_tree_directories(State& s, console::Console& con) {
    mark_activity(s, con);
    s.DOUBLE_RSHIFTKEY = 0;
    clear_tap_log(s, 5);
    toggle(s, con, Walk::Directories, "Pressed 'Double_RightSHIFTkey'", s.mode,
           &ViewMode::tree_directories_toggled);
}

void toggles_on_double_taps(State& s, console::Console& con) {
    if (s.DOUBLE_LSHIFTKEY == 1) toggle_tree_files(s, con);
    if (s.DOUBLE_RSHIFTKEY == 1) toggle_tree_directories(s, con);
}

}  // namespace brimlow
