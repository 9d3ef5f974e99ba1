// What a console back end provides: presenting frames, delivering input, time, the window and
// the clipboard. The windowed back end (window_backend) talks to freeglut, OpenGL, FreeType and
// Xlib; the terminal one (terminal_backend) draws the cells on a terminal and reads its keys and
// mouse; the headless one (headless_backend) keeps a virtual clock and is driven by a script.
// The calls only a window means (full screen, placing the window, moving the pointer) do
// nothing unless a back end has them.
//
// The Console calls `poll` before it reads a queue, and `present` from Display. A back end
// pushes what arrived into the sinks it is given; it never calls back into the Console, but
// for the look a long clipboard wait is given (`clipboard`).
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "console/font.h"
#include "console/keys.h"
#include "console/mouse_queue.h"
#include "console/palette.h"
#include "console/text_screen.h"

namespace console {

// Local calendar time as the clock reports it.
struct LocalTime {
    int year = 1970, month = 1, day = 1;  // month 1-12, day 1-31
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

inline LocalTime local_time_of(const std::tm& tm, int millisecond) {
    return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                     tm.tm_min,         tm.tm_sec,     millisecond};
}

// A display that sets the screen's size itself (a terminal): how many cells it has, and their
// size in pixels, which FontWidth and FontHeight then report whatever the font.
struct CellGrid {
    int64_t columns = 0, rows = 0;
    int64_t cell_width = 8, cell_height = 16;
};

// How long a clipboard's owner is given to answer, as desktop toolkits give a busy owner.
inline constexpr double kClipboardOwnerWait = 5.0;

class Backend {
public:
    virtual ~Backend() = default;

    // ---- time ----
    // Monotonic seconds (any origin); Limit and Delay pace against it.
    virtual double monotonic() = 0;
    // Sleeps until monotonic() reaches `deadline` (returns at once if it has passed).
    virtual void sleep_until(double deadline) = 0;
    virtual LocalTime local_time() = 0;
    // Called by Limit before it sleeps, so a back end can tell the end of a loop's pass from
    // other sleeps (Delay); the headless driver reports it to checkers. Default: nothing.
    virtual void limit_called() {}

    // ---- input ----
    // Moves every input event that has arrived into the queues. May throw ProgramExit when the
    // window was closed.
    virtual void poll(KeyState& keys, MouseQueue& mouse) = 0;
    // Of the next `up_to` polls, takes those certain to move nothing (none, by default) as
    // done and returns how many they were, so a caller polling in a tight loop skips them.
    virtual int64_t skip_quiet_polls(int64_t /*up_to*/) { return 0; }
    // Moves the pointer to a cell.
    virtual void mouse_move(int64_t /*column*/, int64_t /*row*/) {}

    // ---- window and frames ----
    // The screen was remade at a new size (or the font changed): size the window to it.
    virtual void screen_resized(int64_t columns, int64_t rows, const Font& font) = 0;
    // Presents the frame; `screen` tracks which rows changed since the last present.
    virtual void present(TextScreen& screen, const Palette& palette, const Font& font) = 0;
    // A frame of a running progress display. A back end may leave it unshown when it comes
    // sooner after the last frame shown than a display could show it; the cells it changed stay
    // marked, so the next present shows them. Presents it by default.
    virtual void present_progress(TextScreen& screen, const Palette& palette, const Font& font) {
        present(screen, palette, font);
    }
    virtual void set_title(const std::string& title) = 0;
    virtual void allow_full_screen() {}
    virtual void full_screen(bool /*on*/) {}
    virtual void screen_move(int64_t /*x*/, int64_t /*y*/) {}
    // Whether the window is up yet (a display that needs no window always is).
    virtual bool window_exists() { return true; }
    // The window's size in pixels as the user left it.
    virtual int64_t resize_width() = 0;
    virtual int64_t resize_height() = 0;
    // The clipboard's text. While its owner takes time to answer, `still_waiting` is called
    // every few milliseconds (it takes the window's events; false gives the wait up: "").
    virtual std::string clipboard(const std::function<bool()>& still_waiting) = 0;
    // The desktop's size in pixels; 0 when unknown (no window may be larger).
    virtual int64_t desktop_width() { return 0; }
    virtual int64_t desktop_height() { return 0; }
    // The grid of a display that sets the screen's size itself; nothing for one that draws the
    // screen the program sizes, in its fonts.
    virtual std::optional<CellGrid> own_grid() { return std::nullopt; }

    // ---- long work (a walk, a sort) running inside a pass ----
    // The work `name` begins; work_done says how many of its items are done (counts only grow
    // within one work); work_ends closes it. The windowed back end ignores them; the headless
    // one moves a clock of work with the items done and lets its script wait for a count.
    virtual void work_begins(const std::string& /*name*/) {}
    virtual void work_done(int64_t /*done*/) {}
    virtual void work_ends() {}
    // Seconds on the clock that times long work (its progress, its rate): monotonic() here;
    // the headless back end adds the virtual time its work took.
    virtual double work_clock() { return monotonic(); }
    // The count of items by which the back end wants the work looked at next (the work looks
    // earlier when it likes); the largest count when it has no wish.
    virtual int64_t work_look_by() { return std::numeric_limits<int64_t>::max(); }
    // Shows the last presented frame again where the window lost it (an expose, a resize)
    // since; nothing when nothing was lost.
    virtual void repaint() {}
};

}  // namespace console
