#include "app/long_work.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/whole_seconds.h"
#include "list/format.h"
#include "list/hex.h"

namespace brimlow {

namespace {

// Looks come about every 2 to 8 milliseconds of work: the step between them doubles while
// they come sooner and halves while they come later.
constexpr double kSoonest = 0.002, kLatest = 0.008;
constexpr int64_t kLargestStep = int64_t{1} << 20;

// The progress bar of a run through records after record `done` of `total`, with the KB per
// second of its records since TIMESCROLLA (TIMESCROLLB = now; a run over midnight counts the
// day; at least 1 s).
void show_record_progress(State& s, console::Console& con, int64_t done, int64_t total) {
    s.TIMESCROLLB = whole_seconds(con);
    const int64_t elapsed = elapsed_whole_seconds(s.TIMESCROLLA, s.TIMESCROLLB);
    const int64_t rate = static_cast<int64_t>(
        std::nearbyint(static_cast<double>(done) * static_cast<double>(HEX_RECORD_BYTES) /
                       1024.0 / static_cast<double>(elapsed)));
    UPDATENEXTTOCCL_PROGRESSBAR(s, con, done, total, rate);
}

// After Esc: the keyboard is cleared and the release of Esc awaited. When Esc is already up
// (its release was among what was cleared) nothing is awaited: once its state has read "up"
// on three pass boundaries in a row, no release is on its way. ISESCRELEASED ends at 1.
void await_esc_release(State& s, console::Console& con) {
    con.KeyClear();
    s.ISESCRELEASED = 0;
    int64_t up_boundaries = 0;
    for (;;) {
        const int64_t event = con.KeyHit();
        if (event == -console::key::Esc && con.KeyDown(console::key::Esc) == 0) break;
        if (con.KeyDown(console::key::Esc) != 0)
            up_boundaries = 0;
        else if (++up_boundaries >= 3)
            break;
        con.InKey();
        con.Limit(s.FRAMESPERSECOND);
    }
    s.ISESCRELEASED = 1;
}

}  // namespace

LongWork::LongWork(State& s, console::Console& con, const std::string& name, WorkFigures figures)
    : s_(s), con_(con), figures_(std::move(figures)) {
    figures_.done = 0;
    con_.WorkBegins(name);
    started_ = last_look_ = con_.WorkClock();
    next_look_ = std::min(step_, con_.WorkLookBy());
}

LongWork::LongWork(State& s, console::Console& con, RecordRun run)
    : s_(s), con_(con), records_(true), record_keys_(run.keys) {
    figures_.noun = "records";
    figures_.total = run.records;
    next_look_ = kRecordsPerLook;
}

void LongWork::finish() {
    if (stop_ == Stop::Ended) std::rethrow_exception(ended_);
    if (records_) return;  // its progress stays until the command's DONE
    if (shown_) con_.screen().set_row_cells(s_.YDIMROW + 1, status_row_);
    con_.WorkEnds();
}

std::string LongWork::stopped_text() const {
    return "stopped with Esc after " + ADDCOMMAS(figures_.done) + " " + figures_.noun;
}

bool LongWork::look(int64_t done) {
    if (stop_ != Stop::None) {
        // An Esc taken for a later record: the work goes on to it.
        if (done < stop_after_) {
            next_look_ = stop_after_;
            return true;
        }
        if (stop_after_ > 0) figures_.done = stop_after_;
        next_look_ = 0;
        return false;
    }
    figures_.done = done;
    try {
        return records_ ? look_at_records(done) : look_timed(done);
    } catch (...) {
        // The window closed, or the script ran out: the work unwinds first, finish() throws.
        ended_ = std::current_exception();
        stop_ = Stop::Ended;
        next_look_ = 0;
        return false;
    }
}

bool LongWork::look_timed(int64_t done) {
    con_.Working(done);
    if (figures_.stoppable && con_.TakeTypedEsc()) {
        stop_ = Stop::Esc;
        next_look_ = 0;
        return false;
    }
    const double now = con_.WorkClock();
    const double running = now - started_;
    if (running >= kQuietSeconds && (!shown_ || now - last_shown_ >= kRedrawSeconds)) {
        figures_.rate = static_cast<int64_t>(std::nearbyint(static_cast<double>(done) / running));
        if (!shown_) status_row_ = con_.screen().row_cells(s_.YDIMROW + 1);
        show_work_progress(s_, con_, figures_);
        con_.DisplayBusy();
        shown_ = true;
        last_shown_ = now;
    }
    const double since = now - last_look_;
    last_look_ = now;
    if (since < kSoonest)
        step_ = std::min(step_ * 2, kLargestStep);
    else if (since > kLatest)
        step_ = std::max<int64_t>(step_ / 2, 1);
    next_look_ = std::min(done + step_, con_.WorkLookBy());
    return true;
}

bool LongWork::look_at_records(int64_t done) {
    if (done > 0) {
        show_record_progress(s_, con_, done, figures_.total);
        shown_ = true;
    }
    if (record_keys_ == RecordRun::Keys::EachRecord) {
        const int64_t esc = con_.InKeyUntilEsc(std::min(kRecordsPerLook, figures_.total - done));
        if (esc > 0) {
            await_esc_release(s_, con_);
            stop_ = Stop::Esc;
            stop_after_ = done + esc;
            next_look_ = stop_after_;
            return true;
        }
    } else if (console::key::of_typed(con_.InKey()) == console::key::Esc) {
        await_esc_release(s_, con_);
        stop_ = Stop::Esc;
        next_look_ = 0;
        return false;
    }
    next_look_ = done + kRecordsPerLook;
    return true;
}

}  // namespace brimlow
