/*
 * Shows how fast a run through 64-byte records goes, and after an Esc drains the keyboard until
 * that key is up.
 */
#include "app/record_scan.h"

#include <cmath>

#include "app/whole_seconds.h"
#include "screen/status.h"

namespace brimlow {

void show_record_progress(State& s, console::Console& con, int64_t done, int64_t total) {
    s.TIMESCROLLB = whole_seconds(con);
    const int64_t elapsed = elapsed_whole_seconds(s.TIMESCROLLA, s.TIMESCROLLB);
    // 8192 records are 512 KB, so 2 elapsed seconds give 256; the divisor must not be 0.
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
        // A release event alone is not enough: the key may be down again by now.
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
