// bench_scroll [--display] TREE
//
// The line-scroll benchmark of the real window: the program (start-up and its main loop, in
// this process) runs in its window under Xvfb at 186 x 49 cells with the 8 x 16 font, in TREE.
// Keys arrive as real X events (xtest-send, beside this binary): a double tap of left Shift
// shows the file tree, then both Shift keys start the line benchmark, which scrolls the tree
// list one line per pass, redrawing the whole window each time. Printed: the program's own
// report from its status row, the wall-clock time of the run with the passes per second it
// held, and, measured in the same window right after, what presenting a frame in which every
// cell changed costs (the full-grid Display of bench_display). Target: the reported rate at
// least 480 lines per second.
//
// Make the tree with make-tree: ../shared/tools/make-tree /tmp/tree-20k 20000 gives about
// 20,000 file lines.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/program.h"
#include "bench/common/window_frames.h"
#include "bench/common/xvfb.h"
#include "console/console.h"
#include "console/system.h"
#include "console/window_backend.h"
#include "state/state.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Starts xtest-send with the given commands; the caller keeps the loop running meanwhile.
pid_t send_keys(const std::string& tool, const std::vector<std::string>& commands) {
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (const std::string& c : commands) argv.push_back(const_cast<char*>(c.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return 0;
    return pid;
}

// True once the sender has ended (reaped here, once).
bool finished(pid_t& pid) {
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == pid) pid = 0;
    return pid <= 0;
}

// The window back end with the wall time of its presents, its polls and its sleeps counted,
// so a pass's time can be split into what the program does and what the window does.
class TimedWindow : public console::Backend {
  public:
    console::WindowBackend window;
    double present_seconds = 0, poll_seconds = 0, sleep_seconds = 0;

    double monotonic() override { return window.monotonic(); }
    void sleep_until(double deadline) override {
        timed(sleep_seconds, [&] { window.sleep_until(deadline); });
    }
    console::LocalTime local_time() override { return window.local_time(); }
    void poll(console::KeyState& keys, console::MouseQueue& mouse) override {
        timed(poll_seconds, [&] { window.poll(keys, mouse); });
    }
    void mouse_move(int64_t column, int64_t row) override { window.mouse_move(column, row); }
    void screen_resized(int64_t columns, int64_t rows, const console::Font& font) override {
        window.screen_resized(columns, rows, font);
    }
    void present(console::TextScreen& screen, const console::Palette& palette,
                 const console::Font& font) override {
        timed(present_seconds, [&] { window.present(screen, palette, font); });
    }
    void set_title(const std::string& title) override { window.set_title(title); }
    void allow_full_screen() override { window.allow_full_screen(); }
    void full_screen(bool on) override { window.full_screen(on); }
    void screen_move(int64_t x, int64_t y) override { window.screen_move(x, y); }
    bool window_exists() override { return window.window_exists(); }
    int64_t resize_width() override { return window.resize_width(); }
    int64_t resize_height() override { return window.resize_height(); }
    std::string clipboard(const std::function<bool()>& still_waiting) override {
        return window.clipboard(still_waiting);
    }
    int64_t desktop_width() override { return window.desktop_width(); }
    int64_t desktop_height() override { return window.desktop_height(); }

  private:
    template <typename Work>
    static void timed(double& total, Work work) {
        const auto t0 = Clock::now();
        work();
        total += seconds_since(t0);
    }
};

// CPU seconds (user and system) this process has used.
double own_cpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU seconds the X server of $DISPLAY has used (its pid from the display's lock file); -1
// when it cannot be read.
double server_cpu() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] != ':') return -1;
    std::ifstream lock("/tmp/.X" + std::to_string(std::atoi(display + 1)) + "-lock");
    long pid = 0;
    if (!(lock >> pid)) return -1;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14) ticks += std::atof(field.c_str());
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

using bench::median;

}  // namespace

int main(int argc, char** argv) {
    bool own_display = true;
    std::string tree;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--display") == 0)
            own_display = false;
        else
            tree = argv[i];
    }
    if (tree.empty()) {
        std::fprintf(stderr, "usage: bench_scroll [--display] TREE\n");
        return 2;
    }
    const std::string bin = console::executable_dir();
    const std::string tool = bin + "/xtest-send";
    // The program's folder: the fonts beside this binary and a configuration of 186 x 48 list
    // rows in the default 8 x 16 font.
    const fs::path home = fs::temp_directory_path() / ("bench_scroll." + std::to_string(getpid()));
    fs::create_directories(home);
    for (const auto& entry : fs::directory_iterator(bin))
        if (entry.path().extension() == ".ttf")
            fs::create_symlink(entry.path(), home / entry.path().filename());
    std::ofstream(home / "Brimlow.ini") << "\n186\n48\n";

    std::unique_ptr<bench::Xvfb> xvfb;
    if (own_display) {
        xvfb = std::make_unique<bench::Xvfb>();  // the screen bench_display uses
        if (!xvfb->started()) {
            std::fprintf(stderr, "bench_scroll: could not start Xvfb\n");
            return 1;
        }
    }
    int status = 0;
    const int saved_stdout = dup(STDOUT_FILENO);  // the tree count echoes every entry
    try {
        console::launch_folders(home.string(), fs::canonical(tree).string());
        TimedWindow timed;
        console::WindowBackend& window = timed.window;
        console::Console con(timed);
        brimlow::State s;
        std::fflush(stdout);
        if (!freopen("/dev/null", "w", stdout)) return 1;
        brimlow::start_up(s, con);
        auto run_until = [&](const std::function<bool()>& done, double limit_seconds) {
            const auto start = Clock::now();
            while (!done() && seconds_since(start) < limit_seconds) brimlow::main_loop_pass(s, con);
            return done();
        };
        // The file tree: a double tap of left Shift.
        pid_t keys = send_keys(tool, {"key", "Shift_L", "sleep", "0.1", "key", "Shift_L"});
        const bool tree_shown = run_until(
            [&] { return finished(keys) && s.mode.view() == brimlow::Mode::TreeFile; }, 60);
        run_until([] { return false; }, 1.0);  // let the tap log age past a double tap
        // Both Shift keys: the line benchmark to the end of the list.
        keys = send_keys(tool, {"down", "Shift_L", "down", "Shift_R", "sleep", "0.05", "up",
                                "Shift_L", "up", "Shift_R"});
        run_until([&] { return s.LINESCROLLBENCHMARK == 1; }, 10);
        const auto start = Clock::now();
        const double cpu_start = own_cpu(), server_start = server_cpu();
        const double present_start = timed.present_seconds, poll_start = timed.poll_seconds,
                     sleep_start = timed.sleep_seconds;
        const int64_t first_line = s.FILE_FRAME_Y;
        int64_t passes = 0;
        while (s.LINESCROLLBENCHMARK == 1 && seconds_since(start) < 600) {
            brimlow::main_loop_pass(s, con);
            ++passes;
        }
        const double run = seconds_since(start);
        const double cpu = own_cpu() - cpu_start, server = server_cpu() - server_start;
        const double presenting = timed.present_seconds - present_start,
                     polling = timed.poll_seconds - poll_start,
                     sleeping = timed.sleep_seconds - sleep_start;
        finished(keys);
        const std::string report = con.screen().row_text(s.YDIMROW + 1);

        // The full-grid Display in the same window.
        const double full_ms = bench::full_grid_display_ms(con, window);
        std::fflush(stdout);
        dup2(saved_stdout, STDOUT_FILENO);

        const int64_t scrolled = s.FILE_FRAME_Y - first_line;
        std::printf("display %s, %lld x %lld cells, font %lld x %lld (%s present)\n",
                    std::getenv("DISPLAY"), static_cast<long long>(s.XDIMCOL),
                    static_cast<long long>(s.YDIMROW + 1), static_cast<long long>(con.FontWidth()),
                    static_cast<long long>(con.FontHeight()),
                    window.partial_present() ? "partial" : "whole-frame");
        std::printf("tree list: %lld lines%s\n", static_cast<long long>(s.FILECOUNT_TREE),
                    tree_shown ? "" : " (the file tree did NOT come up)");
        std::printf("report: %s\n", report.substr(0, report.find("  ")).c_str());
        std::printf(
            "line benchmark: %lld lines scrolled in %.2f s of wall time, %lld passes: "
            "%.1f passes/s, %.1f lines/s (pass ceiling 505)\n",
            static_cast<long long>(scrolled), run, static_cast<long long>(passes),
            static_cast<double>(passes) / run, static_cast<double>(scrolled) / run);
        std::printf(
            "per pass: %.3f ms of wall time, %.3f ms of this process's CPU, %.3f ms of the "
            "X server's CPU\n",
            run * 1e3 / static_cast<double>(passes), cpu * 1e3 / static_cast<double>(passes),
            server * 1e3 / static_cast<double>(passes));
        const double per_pass = 1e3 / static_cast<double>(passes);
        std::printf(
            "per pass, wall time: presenting %.3f ms, polling the window %.3f ms, Limit's "
            "sleep %.3f ms, the rest of the pass %.3f ms\n",
            presenting * per_pass, polling * per_pass, sleeping * per_pass,
            (run - presenting - polling - sleeping) * per_pass);
        std::printf("full-grid Display in this window: %.3f ms (median of 60)\n", full_ms);
        // The rate of the report: the grouped number between ", or " and " LPS".
        const size_t or_at = report.find(", or "), lps_at = report.find(" LPS");
        std::string digits;
        if (or_at != std::string::npos && lps_at != std::string::npos && lps_at > or_at)
            for (char c : report.substr(or_at + 5, lps_at - or_at - 5))
                if (c != ',') digits += c;
        const double reported = digits.empty() ? 0 : std::atof(digits.c_str());
        std::printf("%-40s %8.0f LPS (target >= 480)  %s\n", "reported line rate", reported,
                    reported >= 480 ? "MET" : "MISSED");
        status = tree_shown && reported >= 480 ? 0 : 1;
    } catch (const console::NoDisplay& e) {
        std::fprintf(stderr, "bench_scroll: %s\n", e.what());
        status = 1;
    } catch (const console::ProgramExit& e) {
        std::fprintf(stderr, "bench_scroll: the program ended (%d)\n", e.status);
        status = 1;
    }
    xvfb.reset();
    fs::remove_all(home);
    return status;
}
