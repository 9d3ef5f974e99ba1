// What the benchmarks of the real window share: the window made ready at its screen's size,
// and the full-grid Display (every cell changed) their frames are compared with.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/window_backend.h"

namespace bench {

inline double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// Every cell of the screen gets a byte and colours that differ from pattern `k - 1`.
inline void fill_every_cell(console::Console& con, int k) {
    const int64_t columns = con.screen().columns(), rows = con.screen().rows();
    std::string row(static_cast<size_t>(columns), ' ');
    for (int64_t r = 1; r <= rows; ++r) {
        for (int64_t c = 0; c < columns; ++c)
            row[static_cast<size_t>(c)] = static_cast<char>((r * 7 + c * 3 + k) % 256);
        con.Color((r + k) % 16, (r + k + 5) % 16);
        con.Locate(r, 1, 0, 30, 31);
        con.Print(row);
    }
}

// Waits (at most 5 s) until the window has the size of the screen in the current font, then
// presents five whole frames: the first frames after a resize are drawn whole, so the frames
// timed after these are ordinary ones.
inline void settle_window(console::Console& con, console::WindowBackend& window) {
    const int64_t w = con.screen().columns() * con.FontWidth(),
                  h = con.screen().rows() * con.FontHeight();
    for (int i = 0;
         i < 500 && !(con.WindowExists() && con.ResizeWidth() == w && con.ResizeHeight() == h); ++i)
        con.Limit(100);
    for (int i = 0; i < 5; ++i) {
        fill_every_cell(con, i);
        con.Display();
        window.finish();
    }
}

// Milliseconds of one Display in which every cell changed, finished by the server: the
// median of `samples`.
inline double full_grid_display_ms(console::Console& con, console::WindowBackend& window,
                                   int samples = 60) {
    std::vector<double> times;
    for (int k = 1; k <= samples; ++k) {
        fill_every_cell(con, k);
        const auto t0 = std::chrono::steady_clock::now();
        con.Display();
        window.finish();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    return median(times);
}

}  // namespace bench
