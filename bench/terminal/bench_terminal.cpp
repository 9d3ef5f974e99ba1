// bench_terminal [--runs N] [--no-window] TREE
//
// The program in a terminal.
// 1. Painting: what a full repaint of a 186 x 49 screen of varied text and colours costs the
//    terminal back end's painter (processor time per frame, bytes), what an unchanged frame
//    costs, and what reading those bytes costs a terminal emulator library (libvterm).
//    Target: a full repaint in at most 2 ms of processor time.
// 2. The line-scroll benchmark in a terminal against the window's, in one run, in turn: the
//    program (brimlow --terminal, beside this binary) on a pseudo-terminal of 186 x 49 cells
//    in TREE, its output read into libvterm as a terminal reads it; a double tap of left Shift
//    (in the keyboard protocol) shows the file tree, both Shift keys start the benchmark, and
//    its report on the status row gives the lines per second; then bench_scroll (beside this
//    binary) the same in the window under Xvfb. Target: the terminal at least as fast as the
//    window. --no-window leaves the window out.
//
// Make the tree with make-tree: ../shared/tools/make-tree /tmp/tree-20k 20000.
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/program_home.h"
#include "console/palette.h"
#include "console/terminal_painter.h"
#include "console/text_screen.h"
#include "tests/integration/terminal/pty_terminal.h"

namespace {

namespace fs = std::filesystem;

double cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A screen like a list's: rows of varied text, a cursor line, a status row, in several colours.
console::TextScreen list_like_screen(int seed) {
    console::TextScreen screen(186, 49);
    for (int r = 1; r <= 49; ++r) {
        screen.locate(r, 1);
        const bool cursor = r == 10, status = r == 49;
        screen.set_colors(cursor ? 0 : status ? 9 : 3, cursor ? 3 : 0);
        std::string line = " FILE.....  ........." + std::to_string(1000 + r * 37 + seed) +
                           "  2021_03/Mar-20_05:14:16  /tree/folder" + std::to_string(r + seed) +
                           "/file_" + std::to_string(r * seed) + "_report.pdf";
        line.resize(183, ' ');
        screen.print(line, false);
        screen.set_colors(11, 0);
        screen.print(r % 4 == 0 ? "\xb0\xb1\xb2" : "[T]", false);
    }
    return screen;
}

void painting() {
    console::Palette palette;
    console::TerminalPainter painter;
    painter.resize(186, 49);
    std::vector<double> full, unchanged, emulator;
    size_t bytes = 0;
    VTerm* vt = vterm_new(49, 186);
    vterm_set_utf8(vt, 1);
    VTermScreen* vs = vterm_obtain_screen(vt);
    vterm_screen_reset(vs, 1);
    for (int i = 0; i < 200; ++i) {
        console::TextScreen screen = list_like_screen(i);
        std::string out;
        painter.invalidate();
        double t = cpu_seconds();
        painter.paint(screen, palette, out);
        full.push_back(cpu_seconds() - t);
        bytes = out.size();
        t = cpu_seconds();
        vterm_input_write(vt, out.data(), out.size());
        emulator.push_back(cpu_seconds() - t);
        screen.clear_dirty();
        std::string none;
        t = cpu_seconds();
        painter.paint(screen, palette, none);
        unchanged.push_back(cpu_seconds() - t);
        if (!none.empty()) std::printf("an unchanged frame sent %zu bytes\n", none.size());
    }
    vterm_free(vt);
    const double repaint_ms = median(full) * 1e3;
    std::printf("full 186 x 49 repaint: %.3f ms of processor time, %zu bytes (median of 200)\n",
                repaint_ms, bytes);
    std::printf("unchanged frame: %.4f ms, 0 bytes\n", median(unchanged) * 1e3);
    std::printf("libvterm reading a full repaint: %.3f ms\n", median(emulator) * 1e3);
    std::printf("full repaint %.3f ms (target <= 2 ms)  %s\n", repaint_ms,
                repaint_ms <= 2 ? "MET" : "MISSED");
}

// The line benchmark's rate in a report "... or N LPS ...": N, or -1.
double lines_per_second(const std::string& report) {
    const size_t at = report.find(" LPS (");
    if (at == std::string::npos) return -1;
    size_t start = report.rfind("or ", at);
    return start == std::string::npos ? -1 : std::atof(report.c_str() + start + 3);
}

double terminal_run(const fs::path& bin, const fs::path& tree) {
    const fs::path home = bench::make_program_home(
        bin, fs::temp_directory_path() / ("bench-terminal-" + std::to_string(getpid())));
    brimlow::testing::PtyTerminal t({(home / "brimlow").string(), "--terminal"}, tree, {});
    auto status = [&] { return t.row_text(49); };
    auto done = [&] { return status().rfind("[Status: DONE", 0) == 0; };
    double lps = -1;
    if (t.wait_for(done, 300)) {
        t.settle(0.5);
        for (const char* bytes :
             {"\x1b[57441u", "\x1b[57441;2:3u", "", "\x1b[57441u", "\x1b[57441;2:3u"}) {
            t.send(bytes);
            t.settle(0.05, 0.1);
        }
        t.wait_for([&] { return done() && status().find("Double_Left") != std::string::npos; },
                   300);
        t.settle(0.5);
        t.send("\x1b[57441u\x1b[57447;2u");
        t.settle(0.3, 0.3);
        t.send("\x1b[57447;2:3u\x1b[57441;1:3u");
        t.wait_for([&] { return status().find("LPS stands") != std::string::npos; }, 600);
        std::printf("terminal report: %s\n", status().c_str());
        lps = lines_per_second(status());
        t.send("\x1b[57442;5u\x1b[113;5u");
        t.wait_exit(15);
    }
    fs::remove_all(home);
    return lps;
}

double window_run(const fs::path& bin, const fs::path& tree) {
    const std::string command = "'" + (bin / "bench_scroll").string() + "' '" + tree.string() + "'";
    const std::string out = bench::capture(command);
    const size_t at = out.find("report: ");
    const std::string report =
        at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
    std::printf("window %s\n", report.c_str());
    return lines_per_second(report);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 1;
    bool window = true;
    std::string tree;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--no-window")
            window = false;
        else
            tree = arg;
    }
    if (tree.empty() || !fs::is_directory(tree)) {
        std::fprintf(stderr, "usage: bench_terminal [--runs N] [--no-window] TREE\n");
        return 2;
    }
    painting();
    const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
    std::vector<double> terminal, windowed;
    for (int r = 0; r < runs; ++r) {
        terminal.push_back(terminal_run(bin, fs::canonical(tree)));
        if (window) windowed.push_back(window_run(bin, fs::canonical(tree)));
    }
    std::printf("line benchmark in a terminal: %.0f lines/s (median of %d)\n", median(terminal),
                runs);
    if (window) {
        std::printf("line benchmark in the window: %.0f lines/s (median of %d)\n", median(windowed),
                    runs);
        const bool met = median(terminal) >= median(windowed);
        std::printf("terminal / window %.2f (target >= 1.00)  %s\n",
                    median(terminal) / std::max(1.0, median(windowed)), met ? "MET" : "MISSED");
    }
}
