#include "input/pointer.h"

#include <cmath>
#include <cstdlib>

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

// The release of a button: its press time and hold duration enter the log (oldest first).
void log_release(double& press, double duration, std::array<double, 4>& times,
                 std::array<double, 4>& durations) {
    for (size_t i = 0; i < 3; ++i) {
        times[i] = times[i + 1];
        durations[i] = durations[i + 1];
    }
    times[3] = press;
    durations[3] = duration;
    press = 0;
}

// Two releases whose presses lie less than DCLICKTIME apart.
bool double_click_in(const Settings& s, const std::array<double, 4>& times) {
    return std::nearbyint(times[2]) != 0 && times[3] - times[2] < s.DCLICKTIME;
}

// Steps 3-6: press start, hold timing, release log, double-click detection.
void time_presses(State& s, Console& con, int64_t x, int64_t y) {
    const double now = con.Timer();
    if (s.PREVCLICK1 == 0 && s.BUTTONDOWN1 != 0) {
        s.PREVCLICK1 = now;
        s.SAVEMOUSEX2 = x;
        s.SAVEMOUSEY2 = y;
        s.SHUTDOWNISNOLONGER = 0;
    }
    if (s.PREVCLICK2 == 0 && s.BUTTONDOWN2 != 0) {
        s.PREVCLICK2 = now;
        s.SAVEMOUSEXR = x;
        s.SAVEMOUSEYR = y;
        s.SHUTDOWNISNOLONGERR = 0;
    }
    if (s.PREVCLICK1 != 0 && s.BUTTONDOWN1 != 0) {
        s.FORHOWLONGWASPRESSED1 = now - s.PREVCLICK1;
        if (x != s.SAVEMOUSEX2 || y != s.SAVEMOUSEY2) s.SHUTDOWNISNOLONGER = 1;
    }
    if (s.PREVCLICK2 != 0 && s.BUTTONDOWN2 != 0) {
        s.FORHOWLONGWASPRESSED2 = now - s.PREVCLICK2;
        if (x != s.SAVEMOUSEXR || y != s.SAVEMOUSEYR) s.SHUTDOWNISNOLONGERR = 1;
    }
    if (s.PREVCLICK1 != 0 && s.BUTTONDOWN1 == 0)
        log_release(s.PREVCLICK1, s.FORHOWLONGWASPRESSED1, s.BUTTON1LOG_FIRSTDETECTION,
                    s.BUTTON1LOG_FORHOWLONGHOLDED);
    if (s.PREVCLICK2 != 0 && s.BUTTONDOWN2 == 0)
        log_release(s.PREVCLICK2, s.FORHOWLONGWASPRESSED2, s.BUTTON2LOG_FIRSTDETECTION,
                    s.BUTTON2LOG_FORHOWLONGHOLDED);
    // A left double click waits while the ribbon or the panel is shown.
    if (double_click_in(s, s.BUTTON1LOG_FIRSTDETECTION)) {
        if (s.SCROLLBARFLAG != 1 && s.RIBBONFLAG != 1) s.DOUBLE_LEFTCLICK = 1;
    } else {
        s.DOUBLE_LEFTCLICK = 0;
    }
    s.DOUBLE_RIGHTCLICK = double_click_in(s, s.BUTTON2LOG_FIRSTDETECTION) ? 1 : 0;
}

// Step 7: a still hold of more than SHUTDOWNDURATION.
void holds(State& s, Console& con, const PointerCommands& commands) {
    if (s.BUTTONDOWN1 != 0 && s.SCROLLBARFLAG != 1 && s.RIBBONFLAG != 1 &&
        s.FORHOWLONGWASPRESSED1 > s.SHUTDOWNDURATION && s.SHUTDOWNISNOLONGER == 0) {
        s.SHUTDOWNISNOLONGER = 1;
        UPDATENEXTTOCCL_BUSY(s, con, "Terminating...");
        end_program();
    }
    if (s.FORHOWLONGWASPRESSED2 > s.SHUTDOWNDURATION && s.SHUTDOWNISNOLONGERR == 0) {
        s.SHUTDOWNISNOLONGERR = 1;
        s.BUTTONDOWN2 = 0;  // the rest of the pass takes button 2 as up
        mark_activity(s, con);
        s.DOUBLE_LSHIFTKEY = 0;
        s.KEYTAP_LOG_FIRSTDETECTION[0].fill(0);
        s.KEYTAP_LOG_FORHOWLONGHOLDED[0].fill(0);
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
    if (s.BUTTONDOWN2 != 0) {
        mark_activity(s, con);
        s.READONCEY = MOUSEYFUN(con);
        s.READONCEX = MOUSEXFUN(con);
        if (s.BUTTON2DOWN == 0) {
            s.MOUSE2PRESS = static_cast<float>(con.Timer());
            s.BUTTON2DOWN = 1;
        }
        if (s.WIDENESSINIT == 0) s.WIDENESSINIT = s.READONCEX;
        if (s.HIGHNESSINIT == 0) s.HIGHNESSINIT = s.READONCEY;
        if (s.READONCEY <= s.YDIMROW)
            print_clipped(s, con, s.READONCEY, s.READONCEX, std::string(1, kTrail));
        return;
    }
    s.BUTTON2DOWN = 0;
    s.MOUSE2RELEASE = static_cast<float>(con.Timer());
    const double d = static_cast<double>(s.MOUSE2RELEASE - s.MOUSE2PRESS);
    const int64_t x = MOUSEXFUN(con), y = MOUSEYFUN(con);
    const bool in_time = d > 0 && d < kGestureSeconds;
    if (in_time && s.WIDENESSINIT != 0) {
        const int64_t distance = std::llabs(x - s.WIDENESSINIT);
        const double columns = static_cast<double>(s.XDIMCOL);
        if (static_cast<double>(distance) >= columns * 3 * 0.25) end_program();
        if (static_cast<double>(distance) >= columns * 0.25) {
            if (x > s.WIDENESSINIT && s.RIGHTSIDEPANELFLAG == -1) s.SHOWRIGHTSIDEPANEL = -1;
            if (x < s.WIDENESSINIT && s.RIGHTSIDEPANELFLAG == 0 && s.YDIMROW > 47)
                s.SHOWRIGHTSIDEPANEL = 1;
        }
    }
    if (in_time && s.HIGHNESSINIT != 0 && s.HIGHNESSINIT - y > kVerticalDrag) page_down(s, con);
    if (in_time && s.HIGHNESSINIT != 0 && y - s.HIGHNESSINIT > kVerticalDrag) page_up(s, con);
    s.WIDENESSINIT = 0;
    s.HIGHNESSINIT = 0;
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
        s.SHUTDOWNISNOLONGER = 1;
        s.SHUTDOWNISNOLONGERR = 1;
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
    auto serve = [&](int64_t& flag, std::array<double, 4>& presses, std::array<double, 4>& holds,
                     void (*step)(State&, Console&), const char* message) {
        if (flag == 0) return;
        mark_activity(s, con);
        step(s, con);
        flag = 0;
        presses.fill(0);
        holds.fill(0);
        UPDATENEXTTOCCL_DONE(s, con, message);
        con.Display();
    };
    serve(s.DOUBLE_LEFTCLICK, s.BUTTON1LOG_FIRSTDETECTION, s.BUTTON1LOG_FORHOWLONGHOLDED, page_up,
          "Double_LeftClick");
    serve(s.DOUBLE_RIGHTCLICK, s.BUTTON2LOG_FIRSTDETECTION, s.BUTTON2LOG_FORHOWLONGHOLDED,
          page_down, "Double_RightClick");
}

void take_pointer_cell(Pointer& s, Console& con) {
    s.HORMP = MOUSEXFUN(con);
    s.VERMP = MOUSEYFUN(con);
}

}  // namespace brimlow
