// Torus benchmark.
//
// 1. Compute: one frame of Torus (the loop the processor picks, and the SSE2 loop every x86-64
//    runs) against the straightforward frame: the same formulas point by point, with the 629
//    sines and cosines in tables. Both draw the animation's frames (100 x 302 buffer, the angles
//    advanced by 0.01 per frame). First every 13th frame of a whole turn, at the start size and
//    the largest, is compared byte for byte; then the Google Benchmark table (CPU time), then
//    the figure the target is judged on: medians of the thread CPU time of 300 frames of each,
//    sampled in turn so that all three see the same load. Target: Torus at most 0.7x the
//    straightforward frame.
// 2. The window: the animation itself (run_torus) in the real window, 186 x 49 cells of the
//    built-in 8 x 16 font, for 4 seconds, ended by an Esc the back end slips in; its frames per
//    second and the time spent in Display, beside a full-grid Display (every cell changed,
//    measured as bench_display measures it) and Torus alone: the frame rate is bounded by
//    presenting.
//
// Usage: bench_torus [--display | --no-window] [--benchmark_* options]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/cmd_torus.h"
#include "bench/common/window_frames.h"
#include "bench/common/xvfb.h"
#include "console/console.h"
#include "console/window_backend.h"
#include "screen/list_window.h"
#include "state/state.h"
#include "torus/torus.h"
#include "torus/torus_detail.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kRows = 100, kColumns = 302;

// The straightforward frame: the formulas as written, one point at a time, with the sines and
// cosines of the 629 angles (0.01f added per step) in tables.
void torus_with_tables(char* buffer, int32_t rows, int32_t columns, float A, float B,
                       int32_t rowOffset, int32_t columnOffset, int32_t columnScale,
                       int32_t rowScale) {
    const char* ramp = ".,-~:;=!|s+x*#$@";
    float sine[629], cosine[629];
    float angle = 0;
    for (int k = 0; k < 629; ++k, angle += 0.01f) {
        sine[k] = std::sin(angle);
        cosine[k] = std::cos(angle);
    }
    const float cA = std::cos(A), sA = std::sin(A), cB = std::cos(B), sB = std::sin(B);
    std::vector<float> depth(static_cast<size_t>(rows) * columns, 0.0f);
    for (int jn = 0; jn < 629; ++jn) {
        const float cj = cosine[jn], sj = sine[jn];
        const float h = cj + 1.8f;
        for (int in = 0; in < 629; ++in) {
            const float ci = cosine[in], si = sine[in];
            const float D = 1 / (si * h * sA + sj * cA + 5);
            const float t = si * h * cA - sj * sA;
            const int row = static_cast<int>(rowOffset + rowScale * D * (ci * h * sB + t * cB));
            const int column =
                static_cast<int>(columnOffset + columnScale * D * (ci * h * cB - t * sB));
            if (row <= 0 || row >= rows || column <= 0 || column >= columns) continue;
            const size_t cell = static_cast<size_t>(row) * columns + column;
            if (!(D > depth[cell])) continue;
            depth[cell] = D;
            int L = static_cast<int>(
                8 * ((sj * sA - si * cj * cA) * cB - sj * cA - ci * cj * sB - si * cj * sA));
            if (L < 0) L = 0;
            buffer[cell] = ramp[L % 16];
        }
    }
}

// The animation's angles: 0.01f added per frame, both back to 0 past 8 pi.
struct Angles {
    float A = 0, B = 0;
    void next() {
        A += 0.01f;
        B += 0.01f;
        if (A > 8 * 3.141593f) A = B = 0;
    }
};

template <class Draw>
void run_frames(benchmark::State& state, Draw draw) {
    std::string buffer(static_cast<size_t>(kRows) * kColumns, ' ');
    Angles a;
    for (auto _ : state) {
        std::fill(buffer.begin(), buffer.end(), ' ');
        draw(buffer.data(), a.A, a.B);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
        a.next();
    }
}

void BM_Torus(benchmark::State& state) {
    run_frames(state,
               [](char* b, float A, float B) { Torus(b, kRows, kColumns, A, B, 32, 68, 90, 42); });
}

void BM_TorusBaselineLoop(benchmark::State& state) {
    run_frames(state, [](char* b, float A, float B) {
        torus_detail::torus_frame(b, kRows, kColumns, A, B, 32, 68, 90, 42,
                                  torus_detail::Loop::Baseline);
    });
}

void BM_StraightforwardWithTables(benchmark::State& state) {
    run_frames(state, [](char* b, float A, float B) {
        torus_with_tables(b, kRows, kColumns, A, B, 32, 68, 90, 42);
    });
}

BENCHMARK(BM_Torus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TorusBaselineLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StraightforwardWithTables)->Unit(benchmark::kMillisecond);

// Keeps each run's real time per iteration, for the summary.
class Reporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                ms[run.benchmark_name()] = run.GetAdjustedCPUTime();  // in the run's unit
        }
    }
    std::map<std::string, double> ms;
};

// Frames of a whole turn, every 13th, at the start size and the largest: Torus against the
// straightforward frame. Returns how many differed.
int compare_frames(int& compared) {
    int differing = 0;
    Angles a;
    for (int frame = 0; frame < 2514; ++frame, a.next()) {
        if (frame % 13 != 0) continue;
        for (const auto& [columnScale, rowScale] : {std::pair{90, 42}, std::pair{144, 78}}) {
            std::string x(static_cast<size_t>(kRows) * kColumns, ' '), y = x;
            Torus(x.data(), kRows, kColumns, a.A, a.B, 32, 68, columnScale, rowScale);
            torus_with_tables(y.data(), kRows, kColumns, a.A, a.B, 32, 68, columnScale, rowScale);
            ++compared;
            if (x != y) ++differing;
        }
    }
    return differing;
}

// Thread CPU time in milliseconds.
double cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

using bench::median;

// Medians of the thread CPU time of one frame, the three sampled in turn on the same angles so
// that all see the same load from whatever else runs on the machine.
struct Medians {
    double torus = 0, baseline = 0, reference = 0;
};
Medians alternate(int rounds) {
    std::string buffer(static_cast<size_t>(kRows) * kColumns, ' ');
    std::vector<double> t, b, r;
    Angles a;
    for (int i = 0; i < rounds; ++i, a.next()) {
        auto sample = [&](std::vector<double>& into, auto draw) {
            std::fill(buffer.begin(), buffer.end(), ' ');
            const double start = cpu_ms();
            draw();
            into.push_back(cpu_ms() - start);
            benchmark::DoNotOptimize(buffer.data());
        };
        char* out = buffer.data();
        sample(t, [&] { Torus(out, kRows, kColumns, a.A, a.B, 32, 68, 90, 42); });
        sample(b, [&] {
            torus_detail::torus_frame(out, kRows, kColumns, a.A, a.B, 32, 68, 90, 42,
                                      torus_detail::Loop::Baseline);
        });
        sample(r, [&] { torus_with_tables(out, kRows, kColumns, a.A, a.B, 32, 68, 90, 42); });
    }
    return {median(t), median(b), median(r)};
}

// The window back end, with an Esc press slipped into the key queue once `deadline` passed,
// and the time spent presenting counted.
class TimedBackend : public console::Backend {
  public:
    explicit TimedBackend(console::WindowBackend& w) : w_(w) {}
    double deadline = 0;
    int presents = 0;
    double present_seconds = 0;

    double monotonic() override { return w_.monotonic(); }
    void sleep_until(double d) override { w_.sleep_until(d); }
    console::LocalTime local_time() override { return w_.local_time(); }
    void poll(console::KeyState& keys, console::MouseQueue& mouse) override {
        w_.poll(keys, mouse);
        if (deadline > 0 && w_.monotonic() >= deadline) {
            keys.press(console::key::Esc);
            keys.release(console::key::Esc);
            deadline = 0;
        }
    }
    void mouse_move(int64_t c, int64_t r) override { w_.mouse_move(c, r); }
    void screen_resized(int64_t c, int64_t r, const console::Font& f) override {
        w_.screen_resized(c, r, f);
    }
    void present(console::TextScreen& s, const console::Palette& p,
                 const console::Font& f) override {
        const auto start = Clock::now();
        w_.present(s, p, f);
        present_seconds += std::chrono::duration<double>(Clock::now() - start).count();
        ++presents;
    }
    void set_title(const std::string& t) override { w_.set_title(t); }
    void allow_full_screen() override { w_.allow_full_screen(); }
    void full_screen(bool on) override { w_.full_screen(on); }
    void screen_move(int64_t x, int64_t y) override { w_.screen_move(x, y); }
    bool window_exists() override { return w_.window_exists(); }
    int64_t resize_width() override { return w_.resize_width(); }
    int64_t resize_height() override { return w_.resize_height(); }
    std::string clipboard(const std::function<bool()>& still_waiting) override {
        return w_.clipboard(still_waiting);
    }

  private:
    console::WindowBackend& w_;
};

void run_window(double torus_ms) {
    console::WindowBackend window("bench_torus");
    TimedBackend timed(window);
    console::Console con(timed);
    con.ControlCharacters(false);
    con.NewScreen(186, 49);
    const int64_t w = 186 * con.FontWidth(), h = 49 * con.FontHeight();
    bench::settle_window(con, window);

    brimlow::State s;
    brimlow::size_window_rows(s);
    const double seconds = 4;
    timed.presents = 0;
    timed.present_seconds = 0;
    const auto start = Clock::now();
    timed.deadline = window.monotonic() + seconds;
    brimlow::run_torus(s, con);
    window.finish();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const int frames = timed.presents - 1;  // the last present is the list's, after Esc
    const double frame_ms = elapsed * 1e3 / timed.presents;
    const double display_ms = timed.present_seconds * 1e3 / timed.presents;

    const double full_ms = bench::full_grid_display_ms(con, window);

    std::printf(
        "\nThe animation in the real window (display %s, 186 x 49 cells, %lld x %lld "
        "pixels), %.1f s:\n",
        std::getenv("DISPLAY"), static_cast<long long>(w), static_cast<long long>(h), elapsed);
    std::printf("  %d frames, %.1f frames/s, %.3f ms a frame\n", frames, frames / elapsed,
                frame_ms);
    std::printf("  in Display                       %8.3f ms a frame (%.0f%%)\n", display_ms,
                100 * display_ms / frame_ms);
    std::printf("  the rest (Torus, printing)       %8.3f ms a frame (Torus alone: %.3f ms)\n",
                frame_ms - display_ms, torus_ms);
    std::printf("  full-grid Display (bench_display's measure, median of 60) %.3f ms\n", full_ms);
    std::printf("  presenting alone allows at most  %8.1f frames/s; computing alone %.1f\n",
                1e3 / full_ms, 1e3 / torus_ms);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bool window = true, own_display = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--display") == 0) {
            own_display = false;
        } else if (std::strcmp(argv[i], "--no-window") == 0) {
            window = false;
        } else {
            std::fprintf(stderr, "bench_torus: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    int compared = 0;
    const int differing = compare_frames(compared);
    std::printf(
        "Frames compared byte for byte with the straightforward frame: %d, differing: %d "
        "(%s loop)\n\n",
        compared, differing, torus_detail::cpu_has_avx2() ? "AVX2" : "SSE2");
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double torus = reporter.ms["BM_Torus"];
    const double reference = reporter.ms["BM_StraightforwardWithTables"];
    if (torus > 0 && reference > 0)
        std::printf("\nGoogle Benchmark, CPU time: Torus %.3f ms, straightforward %.3f ms: %.2fx\n",
                    torus, reference, torus / reference);
    const Medians m = alternate(300);
    std::printf(
        "One frame, thread CPU time, medians of 300 frames sampled in turn:\n"
        "  Torus %.3f ms, SSE2 loop %.3f ms, straightforward with tables %.3f ms\n"
        "  Torus / straightforward = %.2fx (target <= 0.7x) %s; SSE2 loop %.2fx\n",
        m.torus, m.baseline, m.reference, m.torus / m.reference,
        m.torus <= 0.7 * m.reference ? "ok" : "MISSED", m.baseline / m.reference);
    int status = differing == 0 ? 0 : 1;
    if (!window) return status;
    std::optional<bench::Xvfb> xvfb;
    if (own_display && !xvfb.emplace("1920x1080x24").started()) {
        std::fprintf(stderr, "bench_torus: could not start Xvfb\n");
        return 1;
    }
    try {
        run_window(m.torus);
    } catch (const console::NoDisplay& e) {
        std::fprintf(stderr, "bench_torus: %s\n", e.what());
        status = 1;
    }
    return status;
}
