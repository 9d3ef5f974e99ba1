#include "screen/navigation.h"

#include "list/format.h"
#include "screen/list_window.h"
#include "screen/status.h"

namespace brimlow {

namespace {

void redraw(State& s, console::Console& con) {
    UPDATEWINDOWFRAME(s, con, s.NORMALFRGR, s.NORMALBCKGR);
}

// Puts the hidden cursor on `row` and takes it as the cursor line (top, end, reset).
void take_cursor_row(State& s, console::Console& con, int64_t row) {
    locate_hidden(s, con, row, 1);
    s.CRX = con.CursorColumn();
    s.CRY = con.CursorRow();
    s.CRXOLD = s.CRX;
    s.CRYOLD = s.CRY;
    s.FILE_FRAME_X = 1;
}

}  // namespace

void line_up(State& s, console::Console& con) {
    if (s.CURRENTLINE > 1) --s.CURRENTLINE;
    if (s.CRY > 1) {
        --s.CRY;
        return;
    }
    if (s.FILE_FRAME_Y > 1) --s.FILE_FRAME_Y;
    redraw(s, con);
}

void line_down(State& s, console::Console& con) {
    if (s.CURRENTLINE < s.FILECOUNT) ++s.CURRENTLINE;
    if (s.CRY < s.YDIMROW) {
        if (s.CRY < s.FILECOUNT) ++s.CRY;
        return;
    }
    if (s.FILE_FRAME_Y < s.FILECOUNT - s.YDIMROW + 1) ++s.FILE_FRAME_Y;
    redraw(s, con);
}

void page_up(State& s, console::Console& con) {
    if (s.FILE_FRAME_Y <= s.YDIMROW) return;
    s.FILE_FRAME_Y -= s.YDIMROW;
    if (s.CURRENTLINE > s.YDIMROW) s.CURRENTLINE -= s.YDIMROW;
    redraw(s, con);
}

void page_down(State& s, console::Console& con) {
    if (s.FILE_FRAME_Y + s.YDIMROW > s.FILECOUNT - s.YDIMROW + 1) return;
    s.FILE_FRAME_Y += s.YDIMROW;
    if (s.CURRENTLINE + s.YDIMROW <= s.FILECOUNT) s.CURRENTLINE += s.YDIMROW;
    redraw(s, con);
}

void go_top(State& s, console::Console& con) {
    take_cursor_row(s, con, 1);
    s.FILE_FRAME_Y = 1;
    s.CURRENTLINE = 1;
    redraw(s, con);
}

void go_end(State& s, console::Console& con) {
    if (s.FILECOUNT >= s.YDIMROW) {
        take_cursor_row(s, con, s.YDIMROW);
        s.FILE_FRAME_Y = s.FILECOUNT - s.YDIMROW + 1;
    } else {
        take_cursor_row(s, con, s.FILECOUNT > 0 ? s.FILECOUNT : 1);
        s.FILE_FRAME_Y = 1;
    }
    s.CURRENTLINE = s.FILECOUNT > 0 ? s.FILECOUNT : 1;
    redraw(s, con);
}

void view_reset_window(State& s, console::Console& con) {
    s.FILE_FRAME_Y = 1;
    take_cursor_row(s, con, 1);
    con.Color(s.NORMALFRGR, s.NORMALBCKGR);
    redraw(s, con);
    UPDATECLINE(s, con, 1, 1, s.INVERSEFRGR, s.INVERSEBCKGR, 1);
}

void view_reset(State& s, console::Console& con) {
    view_reset_window(s, con);
    s.CURRENTLINE = 1;
    UPDATECLL(s, con, s.CURRENTLINE);
    con.Display();
}

void refresh_cursor_line_old_row(State& s, console::Console& con) {
    if (s.CRY == s.CRYOLD) return;
    UPDATECLINE(s, con, s.CRYOLD, 1, s.NORMALFRGR, s.NORMALBCKGR, s.CRYOLD);
    s.CRYOLD = s.CRY;
}

void refresh_cursor_line_current_row(State& s, console::Console& con) {
    locate_hidden(s, con, s.CRY, s.CRX);
    UPDATECLINE(s, con, s.CRY, 1, s.INVERSEFRGR, s.INVERSEBCKGR, s.CRY);
    UPDATECLL(s, con, s.CURRENTLINE);
}

void mark_activity(State& s, console::Console& con) {
    s.LASTHIT = static_cast<uint64_t>(EPOCHTIME(con));
    s.STEPPING = 10;
}

}  // namespace brimlow
