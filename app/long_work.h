// Long work inside a pass (a walk, a listing, a list build, the statistics count, a sort, a
// filter): the window keeps answering while the program works.
//
// A command makes one LongWork for each stretch of work, after its BUSY, and hands it down as
// the scan::Progress of the routine that does the work. The routine looks at it between
// batches of items (at least every 10 ms or so); each look
//  - takes the window's events (Console::Working): an expose is repainted, a resize is kept
//    for when the command ends, and input waits in the queues, no key changing its held
//    state, as it would have waited while the program was busy;
//  - stops the work when the window was closed (or the headless driver's script ran out):
//    the routine unwinds as at its end, and finish() then throws what ended the program, so
//    it ends from the command as from an idle pass (status 0), with no helper left running;
//  - stops the work on an Esc typed, when the work may be stopped: stopped() says so, and the
//    command leaves the program where its documentation says (the state before it, or what
//    was read so far); the Esc is taken, other typed keys stay queued;
//  - once the work has run kQuietSeconds, shows its progress on the status row, redrawn every
//    kRedrawSeconds, presenting only that row; so work that ends sooner looks as it always did,
//    and finish() puts the row back as it was before the first progress, so what the command
//    draws after its work is what it always drew.
// Only the program thread looks; the state, the pool and the screen stay its own.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "app/state.h"
#include "console/console.h"
#include "scan/progress.h"
#include "screen/status.h"

namespace brimlow {

class LongWork final : public scan::Progress {
  public:
    static constexpr double kQuietSeconds = 0.3;
    static constexpr double kRedrawSeconds = 0.2;

    // `name` names the work for the headless driver's after-work lines ("walk", "listing",
    // "lines", "columns", "statistics", "sort", "filter"); `figures` gives the status row's
    // message and noun, the items expected (0: unknown, no bar) and whether Esc stops it.
    LongWork(State& s, console::Console& con, const std::string& name, WorkFigures figures);

    // Right after the routine returned: throws what ended the program during the work (the
    // window closed), and closes the work for the back end.
    void finish();

    // From here on Esc does not stop the work (its last stage cannot be undone); the status
    // row no longer offers it.
    void set_stoppable(bool stoppable) { figures_.stoppable = stoppable; }
    // Esc stopped the work.
    bool stopped() const { return stop_ == Stop::Esc; }
    // Items done at the last look.
    int64_t done() const { return figures_.done; }
    // "stopped with Esc after N <noun>", for the status row and the reports.
    std::string stopped_text() const;

  private:
    enum class Stop { None, Esc, Ended };

    bool look(int64_t done) override;

    State& s_;
    console::Console& con_;
    WorkFigures figures_;
    Stop stop_ = Stop::None;
    std::exception_ptr ended_;
    double started_ = 0;
    double last_look_ = 0;
    double last_shown_ = 0;
    bool shown_ = false;
    std::vector<console::Cell> status_row_;  // as it was before the first progress
    int64_t step_ = 64;  // items between two looks, adapted to look every few milliseconds
};

}  // namespace brimlow
