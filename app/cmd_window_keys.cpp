/*
 * Answers keys that leave the list alone, from three sources: a key event, the keys held at this
 * moment, and flags in State that are cleared once acknowledged. Acknowledgements run between
 * begin_status and end_status with one message, while quitting leaves by exception.
 */
#include "app/cmd_window_keys.h"

#include "input/key_flags.h"
#include "screen/navigation.h"
#include "screen/status.h"

namespace brimlow {

namespace {

using namespace console::key;

// An acknowledged double tap: consumed, then named on the status row around `action`.
template <typename Action>
void double_tap(State& s, console::Console& con, int64_t& flag, int n, const char* message,
                Action action) {
    if (flag != 1) return;
    mark_activity(s, con);
    // Without this reset the next pass would find 1 again and repeat the action.
    flag = 0;
    clear_tap_log(s, n);
    begin_status(s, con, message);
    action();
    end_status(s, con, message);
}

}  // namespace

void read_second_key_event(State& s, console::Console& con) {
    if (con.KeyHit() != -Ins) return;
    mark_activity(s, con);
    if (s.CURSORS == 0) {
        s.CURSORS = 30;
        s.CURSORE = 31;
    } else {
        s.CURSORS = 0;
        s.CURSORE = 31;
    }
    con.Display();
}

void quit_program(State& s, console::Console& con) {
    UPDATENEXTTOCCL_BUSY(s, con, "Terminating...");
    // An exception, so no later step of the pass runs in a caller that does not catch it.
    throw console::ProgramExit{0};
}

void alt_chords_and_quit(State& s, console::Console& con) {
    if (s.LALT_RALT != 0) {
        mark_activity(s, con);
        const char* message = "Pressed 'LeftALTkey+RightALTkey'";
        begin_status(s, con, message);
        end_status(s, con, message);
        s.LALT_RALT = 0;
    }
    // Held state rather than events, so either key of a chord may go down first.
    const bool alt = con.KeyDown(LAlt) != 0 || con.KeyDown(RAlt) != 0;
    const bool ctrl = con.KeyDown(LCtrl) != 0 || con.KeyDown(RCtrl) != 0;
    const bool q = con.KeyDown('q') != 0, x = con.KeyDown('x') != 0;
    if ((alt && (q || x)) || (ctrl && (q || x))) quit_program(s, con);
}

void window_double_taps(State& s, console::Console& con) {
    double_tap(s, con, s.DOUBLE_LALTKEY, 3, "Pressed 'Double_LeftALTkey'", [&] {
        // ~ swaps 0 and -1; a 1 would become -2, still non-zero, so the flag must hold only 0 or
        // -1.
        s.FULLS_FLAG = ~s.FULLS_FLAG;
        con.FullScreen(s.FULLS_FLAG != 0);
    });
    double_tap(s, con, s.DOUBLE_RALTKEY, 4, "Pressed 'Double_RightALTkey'", [] {});
    double_tap(s, con, s.DOUBLE_RCTRLKEY, 6, "Pressed 'Double_RightCTRLkey'", [] {});
}

}  // namespace brimlow
