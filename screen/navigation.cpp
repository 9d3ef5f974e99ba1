#include "screen/navigation.h"

#include "list/format.h"
#include "screen/list_window.h"
#include "screen/status.h"

namespace brimlow {

namespace {

void redraw(State& s, console::Console& con) {
    UPDATEWINDOWFRAME(s, con, s.NORMALFRGR, s.NORMALBCKGR);
}

// The step's result drawn: the window again when it scrolled.
void after(State& s, console::Console& con, bool scrolled) {
    if (scrolled) redraw(s, con);
}

// The step moved the cursor line to a row of its own choosing (top, end, reset): the hidden
// text cursor goes there too, then the window is drawn.
void after_jump(State& s, console::Console& con) {
    locate_hidden(s, con, s.CRY, s.CRX);
    redraw(s, con);
}

}  // namespace

void line_up(State& s, console::Console& con) { after(s, con, s.line_up()); }
void line_down(State& s, console::Console& con) { after(s, con, s.line_down()); }
void page_up(State& s, console::Console& con) { after(s, con, s.page_up()); }
void page_down(State& s, console::Console& con) { after(s, con, s.page_down()); }

void go_top(State& s, console::Console& con) {
    s.top();
    after_jump(s, con);
}

void go_end(State& s, console::Console& con) {
    s.end();
    after_jump(s, con);
}

void view_reset_window(State& s, console::Console& con) {
    s.reset_window();
    locate_hidden(s, con, s.CRY, s.CRX);
    con.Color(s.NORMALFRGR, s.NORMALBCKGR);
    redraw(s, con);
    UPDATECLINE(s, con, 1, 1, s.INVERSEFRGR, s.INVERSEBCKGR, 1);
}

void view_reset(State& s, console::Console& con) {
    view_reset_window(s, con);
    s.at_first_line();
    UPDATECLL(s, con, s.CURRENTLINE);
    con.Display();
}

void refresh_cursor_line_old_row(State& s, console::Console& con) {
    if (const int64_t row = s.take_old_row())
        UPDATECLINE(s, con, row, 1, s.NORMALFRGR, s.NORMALBCKGR, row);
}

void refresh_cursor_line_current_row(State& s, console::Console& con) {
    locate_hidden(s, con, s.CRY, s.CRX);
    UPDATECLINE(s, con, s.CRY, 1, s.INVERSEFRGR, s.INVERSEBCKGR, s.CRY);
    UPDATECLL(s, con, s.CURRENTLINE);
}

void mark_activity(Timing& s, console::Console& con) {
    s.LASTHIT = static_cast<uint64_t>(EPOCHTIME(con));
    s.STEPPING = 10;
}

}  // namespace brimlow
