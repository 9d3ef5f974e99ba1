// Display benchmark: what presenting a frame costs in the real window, on a 186 x 49 cell
// screen with the 8 x 16 built-in font and with a 16 x 32 font, against the floor of a bare
// clear-and-swap of the same window. Also the rate a Limit(505) loop holds.
//
// Each drawing sample is one operation followed by glFinish and XSync, so the time includes the
// X server's share of the work (software OpenGL: the pixels travel to the server). An unchanged
// Display sends nothing, so it is timed alone. Medians of the samples are printed, with the
// targets: a full-grid Display at most 2.5x the floor, one changed row at most 0.5x the floor,
// an unchanged frame under 0.05 ms, and Limit(505) at least 495 passes a second.
//
// Usage: bench_display [--display]   (default: starts its own Xvfb on :57-:69 big enough for
//                                     the 16 x 32 window; --display uses $DISPLAY instead)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/window_frames.h"
#include "bench/common/xvfb.h"
#include "console/console.h"
#include "console/system.h"
#include "console/window_backend.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int64_t kColumns = 186, kRows = 49;

using bench::fill_every_cell;
using bench::median;

double time_ms(const std::function<void()>& measure) {
    const auto start = Clock::now();
    measure();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Seven cells of the status row, as a progress bar's rate figure changes between two looks.
void rate_figure(console::Console& con, int k) {
    char figure[8];
    std::snprintf(figure, sizeof figure, "%07d", k % 10000000);
    con.Color(9, 0);
    con.Locate(kRows, kColumns - 12, 0, 30, 31);
    con.Print(figure);
}

// The status row only, as a progress bar rewrites it.
void status_row(console::Console& con, int k) {
    std::string row = "Filtering " + std::to_string(k) + " records ";
    row.resize(kColumns, static_cast<char>(176 + k % 3));
    con.Color(0, 3);
    con.Locate(kRows, 1, 0, 30, 31);
    con.Print(row);
}

void run_font(console::Console& con, console::WindowBackend& window, int32_t handle,
              const char* label) {
    con.SetFont(handle);
    con.NewScreen(kColumns, kRows);
    const int64_t w = kColumns * con.FontWidth(), h = kRows * con.FontHeight();
    fill_every_cell(con, 0);
    con.Display();
    bench::settle_window(con, window);
    // The floor and the full redraw are sampled alternately, so that both see the same load
    // from whatever else runs on the machine.
    const int n = 60;
    int k = 1;
    std::vector<double> floors, fulls, rows, unchanged_samples;
    for (int i = 0; i < n; ++i) {
        floors.push_back(time_ms([&] { window.clear_and_swap(), window.finish(); }));
        // The swap lost the frame: put it back, untimed, so the sample below is an ordinary
        // frame in which every cell changed.
        con.Display();
        window.finish();
        fill_every_cell(con, ++k);
        fulls.push_back(time_ms([&] { con.Display(), window.finish(); }));
    }
    for (int i = 0; i < n * 4; ++i) {
        status_row(con, ++k);
        rows.push_back(time_ms([&] { con.Display(), window.finish(); }));
    }
    std::vector<double> figures;
    for (int i = 0; i < n * 4; ++i) {
        rate_figure(con, ++k);
        figures.push_back(time_ms([&] { con.Display(), window.finish(); }));
    }
    for (int i = 0; i < 2000; ++i) unchanged_samples.push_back(time_ms([&] { con.Display(); }));
    const double few_cells = median(figures);
    const double floor = median(floors), full = median(fulls), one_row = median(rows),
                 unchanged = median(unchanged_samples);

    std::printf("%s, %lldx%lld pixels (%s present)\n", label, static_cast<long long>(w),
                static_cast<long long>(h), window.partial_present() ? "partial" : "whole-frame");
    std::printf("  clear-and-swap (floor)      %8.3f ms\n", floor);
    std::printf("  Display, every cell changed %8.3f ms  %5.2fx floor  (target <= 2.5x)  %s\n",
                full, full / floor, full <= 2.5 * floor ? "ok" : "MISSED");
    std::printf("  Display, one row changed    %8.3f ms  %5.2fx floor  (target <= 0.5x)  %s\n",
                one_row, one_row / floor, one_row <= 0.5 * floor ? "ok" : "MISSED");
    std::printf("  Display, seven cells changed %7.3f ms  %5.2fx one row\n", few_cells,
                few_cells / one_row);
    std::printf("  Display, nothing changed    %8.4f ms               (target < 0.05 ms) %s\n",
                unchanged, unchanged < 0.05 ? "ok" : "MISSED");
    std::fflush(stdout);
}

void run_limit(console::Console& con) {
    for (bool with_display : {false, true}) {
        for (int i = 0; i < 50; ++i) con.Limit(505);  // settle the schedule
        int passes = 0;
        const auto start = Clock::now();
        const auto end = start + std::chrono::seconds(2);
        while (Clock::now() < end) {
            if (with_display) con.Display();
            con.Limit(505);
            ++passes;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double rate = passes / seconds;
        std::printf("Limit(505) loop%s: %.1f passes/s (target >= 495)  %s\n",
                    with_display ? " with an unchanged Display" : "", rate,
                    rate >= 495 ? "ok" : "MISSED");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool own_display = !(argc > 1 && std::strcmp(argv[1], "--display") == 0);
    std::optional<bench::Xvfb> xvfb;
    if (own_display && !xvfb.emplace().started()) {
        std::fprintf(stderr, "bench_display: could not start Xvfb\n");
        return 1;
    }
    int status = 0;
    try {
        console::WindowBackend window("bench_display");
        console::Console con(window);
        con.ControlCharacters(false);
        std::printf("display %s, %d x %d cells\n", std::getenv("DISPLAY"), int(kColumns),
                    int(kRows));
        run_font(con, window, 0, "8x16 built-in font");
        const std::string big = console::executable_dir() + "/MxPlus_ToshibaTxL2_8x16.ttf";
        const int32_t handle = con.LoadFont(big, 32, "MONOSPACE");
        if (handle > 0 && con.font_of(handle).width() == 16)
            run_font(con, window, handle, "16x32 font (MxPlus_ToshibaTxL2_8x16.ttf at 32)");
        else
            std::printf("16x32 font: %s did not load, skipped\n", big.c_str());
        run_limit(con);
    } catch (const console::NoDisplay& e) {
        std::fprintf(stderr, "bench_display: %s\n", e.what());
        status = 1;
    }
    return status;
}
