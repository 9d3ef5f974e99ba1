// The main loop: 23 steps in a fixed order every pass, each a named function in its place.
// Detectors run before the commands that read their flags, so a trigger seen in a pass is
// acted on in the same pass. Every command a step runs tests its own trigger (a flag, a key
// held, a typed key) and returns when it has none; the steps only keep the order.
#include "app/cmd_enter.h"
#include "app/cmd_filter.h"
#include "app/cmd_modes.h"
#include "app/cmd_navigation.h"
#include "app/cmd_scroll_benchmarks.h"
#include "app/cmd_search.h"
#include "app/cmd_sort.h"
#include "app/cmd_stats.h"
#include "app/cmd_torus.h"
#include "app/cmd_window_keys.h"
#include "app/program.h"
#include "input/key_flags.h"
#include "input/pointer.h"
#include "input/surfaces.h"
#include "list/format.h"
#include "screen/list_window.h"
#include "screen/navigation.h"
#include "screen/panel.h"
#include "screen/status.h"

namespace brimlow {

namespace {

using console::Console;

// The commands the pointer and the panel start.
const PointerCommands& pointer_commands() {
    static const PointerCommands commands{statistics_command, toggle_tree_files};
    return commands;
}

// 1. The key-combination flags.
void step_combination_flags(Keys& s, Console& con) { RETURNCOMBO(s, con); }

// 2. The first key event of the pass; releases of back-quote and slash raise their event flags.
void step_first_key_event(Keys& s, Console& con) { read_first_key_event(s, con); }

// 3. Release flags of F12, F1-F4, Enter and the middle button.
void step_release_flags(State& s, Console& con) { update_release_flags(s, con); }

// 4. The torus on the release of F12: runs until Esc, then the list is back on screen.
void step_torus(State& s, Console& con) { torus_on_f12(s, con); }

// 5. The second key event; the release of Ins switches the cursor shape.
void step_second_key_event(State& s, Console& con) { read_second_key_event(s, con); }

// 6. Requests to open or close the right-side panel; both Alt keys held; the quit chords.
void step_panel_and_quit(State& s, Console& con) {
    serve_panel_request(s, con);
    alt_chords_and_quit(s, con);
}

// 7. Double-tap detector.
void step_double_taps(State& s, Console& con) { double_tap_detector(s, con); }

// 8. Backspace, then the double-tap commands: the two mode toggles, then left Alt, right Alt
// and right Ctrl.
void step_double_tap_commands(State& s, Console& con) {
    backspace_command(s, con);
    toggles_on_double_taps(s, con);
    window_double_taps(s, con);
}

// 9. Search and filter: back-quote released, slash released, left Shift + F3 (left Ctrl up),
// left Alt + F3 (left Shift and left Ctrl up).
void step_search_and_filter(State& s, Console& con) {
    backquote_search_on_release(s, con);
    filter_on_slash(s, con);
    chord_searches(s, con);
}

// 10. Line-scroll benchmark (both Shift keys).
void step_line_benchmark(State& s, Console& con) { step_line_scroll_benchmark(s, con); }

// 11. Keyboard navigation: one typed key per pass.
void step_keyboard_navigation(State& s, Console& con) { keyboard_navigation(s, con); }

// 12. and 15. The row the cursor line left.
void step_cursor_line_old_row(State& s, Console& con) { refresh_cursor_line_old_row(s, con); }

// 13. Pointer phase: one mouse event, holds (with the statistics), bursts, the wheel, click
// positioning, the right button's gestures.
void step_pointer(State& s, Console& con) { pointer_phase(s, con, pointer_commands()); }

// 14. Page-scroll benchmark (both Ctrl keys).
void step_page_benchmark(State& s, Console& con) { step_page_scroll_benchmark(s, con); }

// 16. Ctrl+Home and Ctrl+End, repeated in every pass while held.
void step_ctrl_home_end(State& s, Console& con) { ctrl_home_end(s, con); }

// 17. Double clicks.
void step_double_clicks(State& s, Console& con) { serve_double_clicks(s, con); }

// 18. The cursor line and the position on the status row, every pass.
void step_cursor_line_current_row(State& s, Console& con) {
    refresh_cursor_line_current_row(s, con);
}

// 19. The pointer cell of the pass; the right-side panel and the ribbon, and the steps they
// request.
void step_panel_and_ribbon(State& s, Console& con) {
    take_pointer_cell(s, con);
    panel_and_ribbon(s, con, pointer_commands());
    serve_step_requests(s, con);
}

// 20. Present.
void step_display(State&, Console& con) { con.Display(); }

// 21. Enter: a directory or a file under the cursor line.
void step_enter(State& s, Console& con) { enter_command(s, con); }

// 22. Column sorts on F1-F4.
void step_column_sorts(State& s, Console& con) { step_column_sorts_command(s, con); }

// 23. Idle pacing and the frame limit.
void step_frame_limit(State& s, Console& con) { con.Limit(idle_pacing_rate(s, con)); }

}  // namespace

int64_t idle_pacing_rate(State& s, Console& con) {
    const uint64_t idle = static_cast<uint64_t>(EPOCHTIME(con)) - s.LASTHIT;
    // Thresholds in seconds and the level each gives; 60 s or less keeps the level.
    static constexpr struct {
        uint64_t above;
        int64_t level;
    } kLevels[] = {{780, 0}, {540, 1}, {480, 2}, {420, 3}, {360, 4},
                   {300, 5}, {240, 6}, {180, 7}, {120, 8}, {60, 9}};
    for (const auto& l : kLevels) {
        if (idle > l.above) {
            s.STEPPING = l.level;
            break;
        }
    }
    return s.FRAMESPERSECOND * s.STEPPING / 10 + 5;
}

void main_loop_pass(State& s, Console& con) {
    step_combination_flags(s, con);        // 1
    step_first_key_event(s, con);          // 2
    step_release_flags(s, con);            // 3
    step_torus(s, con);                    // 4
    step_second_key_event(s, con);         // 5
    step_panel_and_quit(s, con);           // 6
    step_double_taps(s, con);              // 7
    step_double_tap_commands(s, con);      // 8
    step_search_and_filter(s, con);        // 9
    step_line_benchmark(s, con);           // 10
    step_keyboard_navigation(s, con);      // 11
    step_cursor_line_old_row(s, con);      // 12
    step_pointer(s, con);                  // 13
    step_page_benchmark(s, con);           // 14
    step_cursor_line_old_row(s, con);      // 15
    step_ctrl_home_end(s, con);            // 16
    step_double_clicks(s, con);            // 17
    step_cursor_line_current_row(s, con);  // 18
    step_panel_and_ribbon(s, con);         // 19
    step_display(s, con);                  // 20
    step_enter(s, con);                    // 21
    step_column_sorts(s, con);             // 22
    step_frame_limit(s, con);              // 23
}

void run_program(State& s, Console& con) {
    start_up(s, con);
    for (;;) main_loop_pass(s, con);
}

}  // namespace brimlow
