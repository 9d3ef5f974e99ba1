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
// A run through the hex view's file (its filter, its F3 searches) is long work of its own kind
// (RecordRun): it looks every kRecordsPerLook records and shows, from its first look on, the
// records' progress bar with the KB per second since TIMESCROLLA, as a frame of the program's
// clock with a pass boundary (DisplayProgress). Its records take no time on the headless
// driver's work clock and no after-work line waits for them: the back end is not told of
// the work. Esc stops it after its release is awaited (the keyboard cleared), so it acts
// nowhere else; RecordRun::Keys says which typed keys it takes. A close ends it as above.
// Only the program thread looks; the state, the pool and the screen stay its own.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "console/console.h"
#include "scan/progress.h"
#include "screen/status.h"
#include "state/state.h"

namespace brimlow {

// A run through `records` records of the hex view's file, and how it takes the typed keys:
//   EachRecord (the filter): one for each record, the look at record L taking those of
//     records L + 1 .. L + kRecordsPerLook; Esc among them stops the work after its record
//     (the look due there shows no progress), other keys are dropped. The work looks first at
//     record 0, before its first record;
//   EachLook (the searches): one at each look, after the progress bar; Esc stops the work
//     there.
struct RecordRun {
    enum class Keys { EachRecord, EachLook };
    int64_t records = 0;
    Keys keys = Keys::EachRecord;
};

class LongWork final : public scan::Progress {
  public:
    static constexpr double kQuietSeconds = 0.3;
    static constexpr double kRedrawSeconds = 0.2;
    // Records between two looks of a run through the hex view's file.
    static constexpr int64_t kRecordsPerLook = 8192;

    // `name` names the work for the headless driver's after-work lines ("walk", "listing",
    // "lines", "columns", "statistics", "sort", "filter"); `figures` gives the status row's
    // message and noun, the items expected (0: unknown, no bar) and whether Esc stops it.
    LongWork(State& s, console::Console& con, const std::string& name, WorkFigures figures);
    // A run through the hex view's file; TIMESCROLLA, set by the command, starts its rate.
    LongWork(State& s, console::Console& con, RecordRun run);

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
    // Progress was shown.
    bool shown() const { return shown_; }

  private:
    enum class Stop { None, Esc, Ended };

    bool look(int64_t done) override;
    bool look_timed(int64_t done);
    bool look_at_records(int64_t done);

    State& s_;
    console::Console& con_;
    WorkFigures figures_;
    bool records_ = false;  // a RecordRun
    RecordRun::Keys record_keys_ = RecordRun::Keys::EachRecord;
    Stop stop_ = Stop::None;
    int64_t stop_after_ = 0;  // the item an Esc stops the work after (0: the look it came at)
    std::exception_ptr ended_;
    double started_ = 0;
    double last_look_ = 0;
    double last_shown_ = 0;
    bool shown_ = false;
    std::vector<console::Cell> status_row_;  // as it was before the first progress
    int64_t step_ = 64;  // items between two looks, adapted to look every few milliseconds
};

}  // namespace brimlow
