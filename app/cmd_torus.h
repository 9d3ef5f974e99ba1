// F12: the rotating torus, drawn in characters as fast as the machine allows, with its size
// keys and a frames-per-second readout; Esc returns to the list.
#pragma once

#include <cstdint>
#include <string>

#include "console/console.h"
#include "state/state.h"

namespace brimlow {

// The animation's state. Nothing outside the animation reads it, so it lives here rather than
// in State; the start and current time (TIMESCROLLA, TIMESCROLLB) are State's, shared with the
// scroll benchmarks. The values are those at the start of every run.
struct TorusAnimation {
    int16_t DONUTHEIGHT = 100;   // rows of the frame buffer
    int16_t EGHTY = 302;         // columns of the frame buffer
    int16_t VEROFF = 32;         // row of the torus centre
    int16_t HOROFF = 68;         // column of the torus centre
    int16_t VERSIZE = 90;        // column scale
    int16_t HORSIZE = 42;        // row scale
    int16_t CHRNUM = 100 * 302;  // DONUTHEIGHT x EGHTY, the frame buffer's size
    float A = 0, B = 0;          // the rotation angles, radians
    float PI = 3.141593f;
    float STEPA = 0.01f, STEPB = 0.01f;
    std::string B_TEXT;  // the frame buffer (the text that shares the angle's letter), row-major
    int64_t RENDEREDFRAMES = 0;
    int64_t ELAPSEDTIME = 0;  // whole seconds since the start, at least 1
    int64_t FPS = 0;          // average frames per second since the start
    int64_t ADJUSTTORUS = 0;  // the key event of the frame
};

// Runs the animation until the press of Esc, then redraws the list window (UPDATEWINDOWFRAME);
// the caller's main-loop pass goes on. Reads XDIMCOL, YDIMROW, the cursor shape and the
// colours; writes TIMESCROLLA, TIMESCROLLB, the activity mark and the screen. Takes every key
// event while it runs (all but Up, Down and Esc are ignored); presents every frame.
void run_torus(State& s, console::Console& con);

// The torus on its trigger: F12 released (ISF12RELEASED_FLAG 1).
void torus_on_f12(State& s, console::Console& con);

// The size keys of one frame (ADJUSTTORUS): the press of Up grows the torus (HORSIZE + 2,
// VERSIZE + 3) while HORSIZE < 78, the press of Down shrinks it (HORSIZE - 2, VERSIZE - 3) while
// HORSIZE >= 33; a key that changed the size drops the queued keys (KeyClear).
void torus_size_key(TorusAnimation& t, console::Console& con);

// A number as the readout shows it: a blank before it (none before a negative one) and a blank
// after it (" 42 ", "-3 ").
std::string torus_number(int64_t n);

}  // namespace brimlow
