#include "app/long_work.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "list/format.h"

namespace brimlow {

namespace {

// Looks come about every 2 to 8 milliseconds of work: the step between them doubles while
// they come sooner and halves while they come later.
constexpr double kSoonest = 0.002, kLatest = 0.008;
constexpr int64_t kLargestStep = int64_t{1} << 20;

}  // namespace

LongWork::LongWork(State& s, console::Console& con, const std::string& name, WorkFigures figures)
    : s_(s), con_(con), figures_(std::move(figures)) {
    figures_.done = 0;
    con_.WorkBegins(name);
    started_ = last_look_ = con_.WorkClock();
    next_look_ = std::min(step_, con_.WorkLookBy());
}

void LongWork::finish() {
    if (stop_ == Stop::Ended) std::rethrow_exception(ended_);
    if (shown_) con_.screen().set_row_cells(s_.YDIMROW + 1, status_row_);
    con_.WorkEnds();
}

std::string LongWork::stopped_text() const {
    return "stopped with Esc after " + ADDCOMMAS(figures_.done) + " " + figures_.noun;
}

bool LongWork::look(int64_t done) {
    if (stop_ != Stop::None) {
        next_look_ = 0;
        return false;
    }
    figures_.done = done;
    try {
        con_.Working(done);
        if (figures_.stoppable && con_.TakeTypedEsc()) {
            stop_ = Stop::Esc;
            next_look_ = 0;
            return false;
        }
        const double now = con_.WorkClock();
        const double running = now - started_;
        if (running >= kQuietSeconds && (!shown_ || now - last_shown_ >= kRedrawSeconds)) {
            figures_.rate =
                static_cast<int64_t>(std::nearbyint(static_cast<double>(done) / running));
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
    } catch (...) {
        // The window closed, or the script ran out: the work unwinds first, finish() throws.
        ended_ = std::current_exception();
        stop_ = Stop::Ended;
        next_look_ = 0;
        return false;
    }
    next_look_ = std::min(done + step_, con_.WorkLookBy());
    return true;
}

}  // namespace brimlow
