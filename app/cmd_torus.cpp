// F12: the torus animation. One frame per loop: take a key event, draw the frame with Torus
// (torus/torus.h), print the buffer rows that fit the list window, advance the angles, print
// the two readout lines and present. No frame limit: the loop renders as fast as it can, and
// the readout is the average since the start.
#include "app/cmd_torus.h"

#include <algorithm>
#include <cmath>

#include "app/whole_seconds.h"
#include "console/keys.h"
#include "list/format.h"
#include "screen/list_window.h"
#include "screen/navigation.h"
#include "torus/torus.h"

namespace brimlow {

namespace {

// Prints `text` at (row, 1), cut to the list window's width so that it never wraps into the
// next row or scrolls the screen.
void print_readout(const State& s, console::Console& con, int64_t row, std::string text) {
    text.resize(
        std::min<size_t>(text.size(), static_cast<size_t>(std::max<int64_t>(s.XDIMCOL, 0))));
    locate_hidden(s, con, row, 1);
    con.Print(text);
}

// One frame: steps 2 to 10 of the loop, after the key event was taken.
void torus_frame(State& s, console::Console& con, TorusAnimation& t) {
    ++t.RENDEREDFRAMES;
    std::fill(t.B_TEXT.begin(), t.B_TEXT.end(), ' ');
    Torus(t.B_TEXT.data(), t.DONUTHEIGHT, t.EGHTY, t.A, t.B, t.VEROFF, t.HOROFF, t.VERSIZE,
          t.HORSIZE);
    // Buffer row I from its column 1 on window row I; a window wider than the buffer row shows
    // the start of the next buffer row at its right.
    const int64_t shown = MIN(t.DONUTHEIGHT, s.YDIMROW);
    const size_t width = static_cast<size_t>(std::max<int64_t>(s.XDIMCOL, 0));
    for (int64_t row = 1; row <= shown; ++row) {
        const size_t first = static_cast<size_t>(row * t.EGHTY + 1);
        if (first >= t.B_TEXT.size()) continue;
        locate_hidden(s, con, row, 1);
        con.Print(t.B_TEXT.substr(first, width));
    }
    t.A += t.STEPA;
    t.B += t.STEPB;
    if (t.A > 8 * t.PI) {
        t.A = 0;
        t.B = 0;
    }
    s.TIMESCROLLB = whole_seconds(con);
    t.ELAPSEDTIME = elapsed_whole_seconds(s.TIMESCROLLA, s.TIMESCROLLB);
    t.FPS = static_cast<int64_t>(
        std::nearbyint(static_cast<double>(t.RENDEREDFRAMES) / static_cast<double>(t.ELAPSEDTIME)));
    torus_size_key(t, con);
    print_readout(s, con, s.YDIMROW - 1,
                  "HorSize x VerSize (use Up and Down):" + torus_number(t.HORSIZE) + "x" +
                      torus_number(t.VERSIZE));
    print_readout(s, con, s.YDIMROW,
                  "Frames-Per-Second (real-time rendering):" + torus_number(t.FPS));
    con.Display();
}

}  // namespace

std::string torus_number(int64_t n) {
    std::string text = std::to_string(n);
    if (n >= 0) text.insert(text.begin(), ' ');
    text += ' ';
    return text;
}

void torus_size_key(TorusAnimation& t, console::Console& con) {
    if (t.ADJUSTTORUS == console::key::Up && t.HORSIZE < 78) {
        t.VERSIZE = static_cast<int16_t>(t.VERSIZE + 3);
        t.HORSIZE = static_cast<int16_t>(t.HORSIZE + 2);
        con.KeyClear();
    }
    if (t.ADJUSTTORUS == console::key::Down && t.HORSIZE >= 33) {
        t.VERSIZE = static_cast<int16_t>(t.VERSIZE - 3);
        t.HORSIZE = static_cast<int16_t>(t.HORSIZE - 2);
        con.KeyClear();
    }
}

void run_torus(State& s, console::Console& con) {
    mark_activity(s, con);
    TorusAnimation t;
    t.B_TEXT.assign(static_cast<size_t>(t.CHRNUM), ' ');
    s.TIMESCROLLA = whole_seconds(con);
    con.Color(9, 0);
    const std::string blank(static_cast<size_t>(std::max<int64_t>(s.XDIMCOL, 0)), ' ');
    for (int64_t row = 1; row <= s.YDIMROW; ++row) {
        locate_hidden(s, con, row, 1);
        con.Print(blank);
    }
    do {
        t.ADJUSTTORUS = con.KeyHit();
        torus_frame(s, con, t);
    } while (t.ADJUSTTORUS != console::key::Esc);
    UPDATEWINDOWFRAME(s, con, s.NORMALFRGR, s.NORMALBCKGR);
}

void torus_on_f12(State& s, console::Console& con) {
    if (s.ISF12RELEASED_FLAG == 1) run_torus(s, con);
}

}  // namespace brimlow
