// Hex view benchmark: what a redraw of the hex view costs in the real window, for a 5 GiB
// sparse file against a 1 MiB file, and against the full-grid Display of a screen whose every
// cell changed. A redraw is the list window filled from the file's lines (UPDATEWINDOWFRAME)
// and presented; PgDn is pressed 1,000 times from the top, then the end is shown. The view
// must be limited by presenting, not by reading: targets, per redraw, at most 1.2x the 1 MiB
// file's and at most 1.5x the full-grid Display.
//
// Usage: bench_hexview [--display]   (default: its own Xvfb on :57-:69)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/common/window_frames.h"
#include "bench/common/xvfb.h"
#include "console/console.h"
#include "console/window_backend.h"
#include "list/hex.h"
#include "screen/list_window.h"
#include "screen/navigation.h"
#include "state/state.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int64_t kColumns = 186, kRows = 48;

using bench::median;

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// A file of `size` bytes: random bytes in its first 4 MiB (what 1,000 pages show) and its
// last MiB, a hole between.
void make_file(const fs::path& path, int64_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::mt19937_64 random(7);
    std::vector<char> bytes(4 << 20);
    for (char& c : bytes) c = static_cast<char>(random());
    const int64_t head = std::min<int64_t>(size, 4 << 20), tail = std::min<int64_t>(size, 1 << 20);
    if (pwrite(fd, bytes.data(), static_cast<size_t>(head), 0) != head ||
        pwrite(fd, bytes.data(), static_cast<size_t>(tail), size - tail) != tail)
        std::perror("bench_hexview: write");
    close(fd);
}

struct Redraws {
    double page_ms = 0;     // median of the PgDn redraws
    double read_ms = 0;     // median of the window fills alone (reading and formatting)
    double end_ms = 0;      // median of the redraws that show the end (from the top)
};

// The hex view of `path` on a fresh state; PgDn 1,000 times (back to the top where less than
// a page is left), then the top and the end in turn.
Redraws time_view(console::Console& con, console::WindowBackend& window, const fs::path& path) {
    brimlow::State s;
    s.XDIMCOL = kColumns;
    s.YDIMROW = kRows;
    brimlow::size_window_rows(s);
    brimlow::open_hex_file(s, path.string());
    s.mode = brimlow::ViewMode(brimlow::Mode::Hex);
    s.FILECOUNT = s.GETNUMOFHEXLINES;
    brimlow::view_reset(s, con);
    window.finish();
    std::vector<double> pages, reads;
    for (int i = 0; i < 1000; ++i) {
        const auto t0 = Clock::now();
        if (s.FILE_FRAME_Y + s.YDIMROW <= s.FILECOUNT - s.YDIMROW + 1)
            brimlow::page_down(s, con);
        else
            brimlow::go_top(s, con);
        reads.push_back(ms_since(t0));
        con.Display();
        window.finish();
        pages.push_back(ms_since(t0));
    }
    Redraws r;
    r.page_ms = median(pages);
    r.read_ms = median(reads);
    std::vector<double> ends;
    for (int i = 0; i < 20; ++i) {
        brimlow::go_top(s, con);
        con.Display();
        window.finish();
        const auto t0 = Clock::now();
        brimlow::go_end(s, con);
        con.Display();
        window.finish();
        ends.push_back(ms_since(t0));
    }
    r.end_ms = median(ends);
    close(s.FFF);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const bool own_display = !(argc > 1 && std::strcmp(argv[1], "--display") == 0);
    std::optional<bench::Xvfb> xvfb;
    if (own_display && !xvfb.emplace().started()) {
        std::fprintf(stderr, "bench_hexview: could not start Xvfb\n");
        return 1;
    }
    const fs::path dir = fs::temp_directory_path() / ("brimlow-hexview-" + std::to_string(getpid()));
    fs::create_directories(dir);
    make_file(dir / "big.bin", int64_t{5} << 30);
    make_file(dir / "small.bin", int64_t{1} << 20);
    int status = 0;
    try {
        console::WindowBackend window("bench_hexview");
        console::Console con(window);
        con.ControlCharacters(false);
        con.NewScreen(kColumns, kRows + 1);
        bench::settle_window(con, window);
        const double grid = bench::full_grid_display_ms(con, window, 200);
        const Redraws small = time_view(con, window, dir / "small.bin");
        const Redraws big = time_view(con, window, dir / "big.bin");
        std::printf("hex view redraws, %lldx%lld cells, real window on %s\n",
                    static_cast<long long>(kColumns), static_cast<long long>(kRows + 1),
                    std::getenv("DISPLAY"));
        std::printf("  full-grid Display (every cell changed)  %7.3f ms\n", grid);
        std::printf("  1 MiB file: PgDn redraw %7.3f ms (filling the window %6.3f ms), end %7.3f ms\n",
                    small.page_ms, small.read_ms, small.end_ms);
        std::printf("  5 GiB file: PgDn redraw %7.3f ms (filling the window %6.3f ms), end %7.3f ms\n",
                    big.page_ms, big.read_ms, big.end_ms);
        const double ratio = big.page_ms / small.page_ms, to_grid = big.page_ms / grid;
        std::printf("  5 GiB / 1 MiB per redraw: %.2fx (target <= 1.2x)  %s\n", ratio,
                    ratio <= 1.2 ? "ok" : "MISSED");
        std::printf("  5 GiB redraw / full-grid Display: %.2fx (target <= 1.5x)  %s\n", to_grid,
                    to_grid <= 1.5 ? "ok" : "MISSED");
    } catch (const console::NoDisplay& e) {
        std::fprintf(stderr, "bench_hexview: %s\n", e.what());
        status = 1;
    }
    fs::remove_all(dir);
    return status;
}
