#include "input/pointer.h"

#include <cmath>
#include <cstdlib>

#include "input/key_flags.h"
#include "list/format.h"
#include "screen/boxes.h"
#include "screen/list_window.h"
#include "screen/navigation.h"
#include "screen/panel.h"
#include "screen/status.h"

namespace brimlow {

namespace {

using console::Console;

constexpr char kTrail = '\xB0';  // light shade
constexpr double kGestureSeconds = 2.0;
constexpr int64_t kVerticalDrag = 5;  // rows between the ends of a paging drag, exclusive

bool held(Console& con, int64_t code) {
    return con.KeyDown(code) != 0;
}

// Steps 3-5 for one button (the buttons' tracks are apart, so each takes all three in turn):
// the press start (its time and cell; the hold counts again), the hold's time (a move to
// another cell spends it), the release (the press time enters the log, oldest first).
void track_press(ButtonTrack& b, bool down, double now, int64_t x, int64_t y) {
    if (b.press == 0 && down) {
        b.press = now;
        b.saved_x = x;
        b.saved_y = y;
        b.hold_spent = 0;
    }
    if (b.press != 0 && down) {
        b.held = now - b.press;
        if (x != b.saved_x || y != b.saved_y) b.hold_spent = 1;
    }
    if (b.press != 0 && !down) {
        b.log = {b.log[1], b.log[2], b.log[3], b.press};
        b.press = 0;
    }
}

// Two releases whose presses lie less than DCLICKTIME apart.
bool double_click_in(const Settings& s, const ButtonTrack& b) {
    return std::nearbyint(b.log[2]) != 0 && b.log[3] - b.log[2] < s.DCLICKTIME;
}

// Steps 3-6: press start, hold timing, release log, double-click detection.
void time_presses(State& s, Console& con, int64_t x, int64_t y) {
    const double now = con.Timer();
    track_press(s.button1, s.BUTTONDOWN1 != 0, now, x, y);
    track_press(s.button2, s.BUTTONDOWN2 != 0, now, x, y);
    // A left double click waits while the ribbon or the panel is shown.
    if (double_click_in(s, s.button1)) {
        if (s.SCROLLBARFLAG != 1 && s.RIBBONFLAG != 1) s.button1.double_click = 1;
    } else {
        s.button1.double_click = 0;
    }
    s.button2.double_click = double_click_in(s, s.button2) ? 1 : 0;
}

// Step 7: a still hold of more than SHUTDOWNDURATION.
void holds(State& s, Console& con, const PointerCommands& commands) {
    if (s.BUTTONDOWN1 != 0 && s.SCROLLBARFLAG != 1 && s.RIBBONFLAG != 1 &&
        s.button1.held > s.SHUTDOWNDURATION && s.button1.hold_spent == 0) {
        s.button1.hold_spent = 1;
        UPDATENEXTTOCCL_BUSY(s, con, "Terminating...");
        end_program();
    }
    if (s.button2.held > s.SHUTDOWNDURATION && s.button2.hold_spent == 0) {
        s.button2.hold_spent = 1;
        s.BUTTONDOWN2 = 0;  // the rest of the pass takes button 2 as up
        mark_activity(s, con);
        s.DOUBLE_LSHIFTKEY = 0;
        clear_tap_log(s, 1);
        s.CRXINFO = con.CursorColumn();
        s.CRYINFO = con.CursorRow();
        if (commands.statistics) commands.statistics(s, con);
    }
}

// Step 8: held chords of the left modifiers with button 1 or 2 repeat in every pass.
void bursts(State& s, Console& con) {
    using namespace console::key;
    const bool shift = held(con, LShift), ctrl = held(con, LCtrl);
    const bool b1 = s.BUTTONDOWN1 != 0, b2 = s.BUTTONDOWN2 != 0;
    auto burst = [&](bool condition, auto&& action) {
        if (!condition) return;
        mark_activity(s, con);
        action();
    };
    burst(shift && !ctrl && b1, [&] { line_up(s, con); });
    burst(shift && !ctrl && b2, [&] { line_down(s, con); });
    burst(shift && ctrl && b1, [&] { s.LCTRL_HOME = 1; });
    burst(shift && ctrl && b2, [&] { s.LCTRL_END = 1; });
    burst(ctrl && !shift && b1, [&] { page_up(s, con); });
    burst(ctrl && !shift && b2, [&] { page_down(s, con); });
}

// Step 10: button 1 on a list row puts the cursor line there; CURRENTLINE follows it row by
// row, the window does not scroll.
void click_positioning(State& s, Console& con) {
    const int64_t x = MOUSEXFUN(con), y = MOUSEYFUN(con);
    const bool in_panel =
        s.RIGHTSIDEPANELFLAG == -1 && s.XDIMCOL < x && x <= s.XDIMCOL + PANEL_COLUMNS;
    if (s.SCROLLBARFLAG != 0 || s.BUTTONDOWN1 == 0 || held(con, console::key::LShift) || in_panel)
        return;
    mark_activity(s, con);
    if (const int64_t left = s.point(y, x))
        UPDATECLINE(s, con, left, 1, s.NORMALFRGR, s.NORMALBCKGR, left);
}

// Step 12: the right button's trail while it is down, and the judgement of its drag in the
// first pass after the release.
void right_button_drag(State& s, Console& con) {
    ButtonTrack& b = s.button2;
    if (s.BUTTONDOWN2 != 0) {
        mark_activity(s, con);
        // The pointer cell of this pass (READONCEX, READONCEY).
        const int64_t y = MOUSEYFUN(con), x = MOUSEXFUN(con);
        if (b.dragging == 0) {
            b.drag_press = static_cast<float>(con.Timer());
            b.dragging = 1;
        }
        if (b.drag_x == 0) b.drag_x = x;
        if (b.drag_y == 0) b.drag_y = y;
        if (y <= s.YDIMROW) print_clipped(s, con, y, x, std::string(1, kTrail));
        return;
    }
    b.dragging = 0;
    const float released = static_cast<float>(con.Timer());  // MOUSE2RELEASE
    const double d = static_cast<double>(released - b.drag_press);
    const int64_t x = MOUSEXFUN(con), y = MOUSEYFUN(con);
    const bool in_time = d > 0 && d < kGestureSeconds;
    if (in_time && b.drag_x != 0) {
        const int64_t distance = std::llabs(x - b.drag_x);
        const double columns = static_cast<double>(s.XDIMCOL);
        if (static_cast<double>(distance) >= columns * 3 * 0.25) end_program();
        if (static_cast<double>(distance) >= columns * 0.25) {
            if (x > b.drag_x && s.RIGHTSIDEPANELFLAG == -1) s.SHOWRIGHTSIDEPANEL = -1;
            if (x < b.drag_x && s.RIGHTSIDEPANELFLAG == 0 && s.YDIMROW > 47)
                s.SHOWRIGHTSIDEPANEL = 1;
        }
    }
    if (in_time && b.drag_y != 0 && b.drag_y - y > kVerticalDrag) page_down(s, con);
    if (in_time && b.drag_y != 0 && y - b.drag_y > kVerticalDrag) page_up(s, con);
    b.drag_x = 0;
    b.drag_y = 0;
}

}  // namespace

int16_t MOUSEXFUN(Console& con) {
    return static_cast<int16_t>(con.MouseX());
}
int16_t MOUSEYFUN(Console& con) {
    return static_cast<int16_t>(con.MouseY());
}

void end_program() {
    throw console::ProgramExit{0};
}

void pointer_phase(State& s, Console& con, const PointerCommands& commands) {
    using namespace console::key;
    // 1. One event at most.
    s.ASIFITISINKEY = con.MouseInput();
    if (s.ASIFITISINKEY != 0) {
        s.BUTTONDOWN1 = con.MouseButton(1);
        s.BUTTONDOWN2 = con.MouseButton(2);
        s.BUTTONDOWN3 = con.MouseButton(3);
        s.MWHEEL = con.MouseWheel();
    }
    // 2. A left modifier spoils the holds of this press for good.
    if (held(con, LShift) || held(con, LCtrl) || held(con, LAlt)) {
        s.button1.hold_spent = 1;
        s.button2.hold_spent = 1;
    }
    // 3.-6.
    time_presses(s, con, MOUSEXFUN(con), MOUSEYFUN(con));
    // 7.-8.
    holds(s, con, commands);
    bursts(s, con);
    // 9. The wheel, one line a notch.
    if (s.BUTTONDOWN2 == 0 && (s.MWHEEL == 1 || s.MWHEEL == -1)) {
        mark_activity(s, con);
        if (s.MWHEEL == 1)
            line_down(s, con);
        else
            line_up(s, con);
    }
    // 10.
    click_positioning(s, con);
    // 11. The wheel with button 2 held, one page a notch.
    if (s.BUTTONDOWN2 != 0 && (s.MWHEEL == 1 || s.MWHEEL == -1)) {
        mark_activity(s, con);
        if (s.MWHEEL == -1) {
            UPDATENEXTTOCCL_DONE(s, con, "Clicked 'Button2' + WheelUp");
            page_up(s, con);
        } else {
            UPDATENEXTTOCCL_DONE(s, con, "Clicked 'Button2' + WheelDn");
            page_down(s, con);
        }
    }
    // 12.
    right_button_drag(s, con);
}

void serve_double_clicks(State& s, Console& con) {
    auto serve = [&](ButtonTrack& b, void (*step)(State&, Console&), const char* message) {
        if (b.double_click == 0) return;
        mark_activity(s, con);
        step(s, con);
        b.double_click = 0;
        b.clear_log();
        UPDATENEXTTOCCL_DONE(s, con, message);
        con.Display();
    };
    serve(s.button1, page_up, "Double_LeftClick");
    serve(s.button2, page_down, "Double_RightClick");
}

void take_pointer_cell(Pointer& s, Console& con) {
    s.HORMP = MOUSEXFUN(con);
    s.VERMP = MOUSEYFUN(con);
}

}  // namespace brimlow
