#include "app/record_scan.h"

#include <cmath>

#include "screen/status.h"

namespace brimlow {

namespace {
constexpr int64_t kSecondsPerDay = 86400;
}

int64_t whole_seconds(console::Console& con) {
    return static_cast<int64_t>(std::nearbyint(con.Timer()));
}

void show_record_progress(State& s, console::Console& con, int64_t done, int64_t total) {
    s.TIMESCROLLB = whole_seconds(con);
    int64_t elapsed = s.TIMESCROLLB - s.TIMESCROLLA;
    if (elapsed < 0) elapsed += kSecondsPerDay;  // the clock passed midnight
    if (elapsed == 0) elapsed = 1;
    const int64_t rate = static_cast<int64_t>(std::nearbyint(
        static_cast<double>(done) * 64.0 / 1024.0 / static_cast<double>(elapsed)));
    UPDATENEXTTOCCL_PROGRESSBAR(s, con, done, total, rate);
}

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

}  // namespace brimlow
