// bench_live [--runs N] [--base BRIMLOW] [--display] TREE...
//
// The window while the program works, measured from outside as a user meets it: the real
// program (bin/brimlow, beside this benchmark) in a window of 186 x 49 cells on its own Xvfb
// (or $DISPLAY with --display), started in each TREE, its echo to /dev/null. A watcher reads
// the window's status row every 2 ms and notes when its pixels change (a new frame there) and
// whether it is in colour (DONE) or grey (busy). Per tree, warm cache (one start-up first):
//   - start-up and a TreeFILE toggle (double left Shift): the time from the BUSY frame to the
//     first progress frame, less the BUSY pause of 0.5 s (that is, after the work began;
//     target at most 0.5 s), and the longest stretch without a new frame from there to DONE
//     (target at most 0.5 s);
//   - a close request (WM_DELETE_WINDOW) 2 s into a toggle, to the end of the process
//     (target at most 0.5 s);
//   - Esc 2 s into a toggle, to the DONE frame (target at most 0.25 s);
//   - with --base, start-up (launch to its DONE frame) and the toggle (the double tap to its
//     DONE frame) against BRIMLOW, a build of the program without progress, run in turn
//     (A B A B ..., N pairs, default 3): the median of the pairs' ratios (target at most 1.02).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/xvfb.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0, Clock::time_point t) {
    return std::chrono::duration<double>(t - t0).count();
}

std::string capture(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

fs::path here() {
    return fs::canonical("/proc/self/exe").parent_path();
}

// The watched window goes when its program ends: requests about it are refused, not fatal.
int ignore_x_errors(Display*, XErrorEvent*) {
    return 0;
}

// The program's folder for a binary: the binary copied, the fonts of this build linked, a
// configuration of 186 x 49 cells.
fs::path make_home(const fs::path& binary, const fs::path& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy_file(binary, folder / "brimlow");
    for (const auto& e : fs::directory_iterator(here()))
        if (e.path().extension() == ".ttf")
            fs::create_symlink(e.path(), folder / e.path().filename());
    std::ofstream(folder / "Brimlow.ini") << "\n186\n48\n";
    return folder;
}

// A status-row frame seen by the watcher.
struct Seen {
    Clock::time_point at;
    bool done;  // the row is in colour: DONE (busy frames are grey)
};

// The status row's text colour (palette entry 9), and the grey BUSY makes of it.
constexpr unsigned long kStatusBlue = 0x5454FC, kStatusGrey = 0x8C8C8C;

// Watches the bottom 16 pixel rows of a window (the status row in the 8x16 font).
class StatusRow {
  public:
    explicit StatusRow(unsigned long window) : window_(window), thread_([this] { run(); }) {}
    ~StatusRow() {
        stop_ = true;
        thread_.join();
    }
    std::vector<Seen> frames() {
        std::lock_guard<std::mutex> lock(mutex_);
        return frames_;
    }
    // Waits until a frame after `from` satisfies `want`; its time, or the epoch on timeout.
    Clock::time_point wait_for(Clock::time_point from, bool done, double timeout) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(timeout);
        while (Clock::now() < deadline) {
            for (const Seen& s : frames())
                if (s.at >= from && s.done == done) return s.at;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return {};
    }

  private:
    void run() {
        Display* d = XOpenDisplay(nullptr);
        if (d == nullptr) return;
        XSetErrorHandler(ignore_x_errors);
        std::vector<unsigned long> last;
        while (!stop_) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(d, window_, &a) && a.height > 16) {
                XImage* image = XGetImage(d, window_, 0, a.height - 16,
                                          static_cast<unsigned>(a.width), 16, AllPlanes, ZPixmap);
                if (image != nullptr) {
                    std::vector<unsigned long> pixels;
                    bool blue = false, grey = false;
                    for (int y = 0; y < 16; ++y)
                        for (int x = 0; x < a.width; ++x) {
                            const unsigned long p = XGetPixel(image, x, y) & 0xFFFFFF;
                            pixels.push_back(p);
                            blue = blue || p == kStatusBlue;
                            grey = grey || p == kStatusGrey;
                        }
                    XDestroyImage(image);
                    // Only status rows count: in colour (DONE) or grey (busy).
                    if (pixels != last && (blue || grey)) {
                        std::lock_guard<std::mutex> lock(mutex_);
                        frames_.push_back({Clock::now(), blue});
                    }
                    last.swap(pixels);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        XCloseDisplay(d);
    }

    unsigned long window_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Seen> frames_;
    std::thread thread_;
};

int xtest(const std::string& args) {
    return std::system((here() / "xtest-send").string().append(" ").append(args).c_str());
}

// One run of the program in a tree.
class Program {
  public:
    Program(const fs::path& home, const fs::path& tree) {
        launched_ = Clock::now();
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(tree.c_str()) != 0) _exit(127);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            execl((home / "brimlow").c_str(), "brimlow", static_cast<char*>(nullptr));
            _exit(127);
        }
        // The window, by its title at start-up.
        for (int i = 0; i < 600 && window_ == 0; ++i) {
            const std::string id =
                capture("xdotool search --name 'revision 7' 2>/dev/null | head -1");
            if (!id.empty())
                window_ = std::stoul(id);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (window_ != 0) watcher_ = std::make_unique<StatusRow>(window_);
    }
    ~Program() {
        watcher_.reset();
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool ok() const { return window_ != 0; }
    unsigned long window() const { return window_; }
    Clock::time_point launched() const { return launched_; }
    StatusRow& row() { return *watcher_; }
    // Waits for the end of the process; its time, or the epoch after `timeout` s.
    Clock::time_point wait_exit(double timeout) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(timeout);
        while (Clock::now() < deadline) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = 0;
                return Clock::now();
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return {};
    }

  private:
    Clock::time_point launched_;
    pid_t pid_ = 0;
    unsigned long window_ = 0;
    std::unique_ptr<StatusRow> watcher_;
};

constexpr double kBusyPause = 0.5;
constexpr double kLong = 3600;  // seconds any step may take at most

// From the BUSY frame at or after `from` to its DONE: when progress first showed after the
// work began, the longest stretch without a frame from there on, and when DONE came.
struct Busy {
    double first_progress = -1, longest_stretch = -1;
    Clock::time_point busy{}, done{};
};

Busy busy_stretch(StatusRow& row, Clock::time_point from) {
    Busy b;
    b.busy = row.wait_for(from, false, kLong);
    b.done = row.wait_for(b.busy, true, kLong);
    std::vector<Clock::time_point> busy_frames;
    for (const Seen& s : row.frames())
        if (!s.done && s.at > b.busy && s.at < b.done) busy_frames.push_back(s.at);
    if (busy_frames.empty()) return b;
    b.first_progress = since(b.busy, busy_frames.front()) - kBusyPause;
    busy_frames.push_back(b.done);
    for (size_t i = 1; i < busy_frames.size(); ++i)
        b.longest_stretch = std::max(b.longest_stretch, since(busy_frames[i - 1], busy_frames[i]));
    return b;
}

// Start-up to its DONE, then a TreeFILE toggle to its DONE: seconds each, and their frames.
struct Timed {
    double start_up = -1, toggle = -1;
    Busy start_up_busy, toggle_busy;
};

Timed start_up_and_toggle(const fs::path& home, const fs::path& tree) {
    Timed t;
    Program p(home, tree);
    if (!p.ok()) return t;
    t.start_up_busy = busy_stretch(p.row(), p.launched());
    t.start_up = since(p.launched(), t.start_up_busy.done);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const Clock::time_point tapped = Clock::now();
    xtest("double Shift_L 0.14");
    t.toggle_busy = busy_stretch(p.row(), tapped);
    t.toggle = since(tapped, t.toggle_busy.done);
    xtest("close " + std::to_string(p.window()));
    p.wait_exit(60);
    return t;
}

// Seconds from an action 2 s into a toggle to what it should bring: the end of the process
// for a close, the DONE frame for Esc.
double into_a_toggle(const fs::path& home, const fs::path& tree, bool close) {
    Program p(home, tree);
    if (!p.ok()) return -1;
    busy_stretch(p.row(), p.launched());
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    xtest("double Shift_L 0.14 sleep 2");
    const Clock::time_point sent = Clock::now();
    if (close) {
        xtest("close " + std::to_string(p.window()));
        const Clock::time_point ended = p.wait_exit(60);
        return ended == Clock::time_point{} ? -1 : since(sent, ended);
    }
    xtest("key Escape");
    const Clock::time_point done = p.row().wait_for(sent, true, 60);
    xtest("close " + std::to_string(p.window()));
    p.wait_exit(60);
    return done == Clock::time_point{} ? -1 : since(sent, done);
}

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void row(const char* what, double value, const char* target) {
    std::printf("  %-58s %8.3f s   (target %s)\n", what, value, target);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    bool use_display = false;
    fs::path base;
    std::vector<fs::path> trees;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--base" && i + 1 < argc)
            base = argv[++i];
        else if (a == "--display")
            use_display = true;
        else
            trees.push_back(a);
    }
    if (trees.empty()) {
        std::fprintf(stderr, "usage: bench_live [--runs N] [--base BRIMLOW] [--display] TREE...\n");
        return 2;
    }
    std::unique_ptr<bench::Xvfb> xvfb;
    if (!use_display) {
        xvfb = std::make_unique<bench::Xvfb>();
        if (!xvfb->started()) {
            std::fprintf(stderr, "bench_live: no Xvfb\n");
            return 1;
        }
    }
    const fs::path scratch = fs::temp_directory_path() / ("bench-live-" + std::to_string(getpid()));
    const fs::path home = make_home(here() / "brimlow", scratch / "with");
    const fs::path base_home = base.empty() ? fs::path() : make_home(base, scratch / "without");
    for (const fs::path& tree : trees) {
        std::printf("%s\n", tree.c_str());
        start_up_and_toggle(home, tree);  // the cache warm
        const Timed t = start_up_and_toggle(home, tree);
        row("start-up: first progress after the work began", t.start_up_busy.first_progress,
            "<= 0.5");
        row("start-up: longest stretch without a new frame", t.start_up_busy.longest_stretch,
            "<= 0.5");
        row("toggle: first progress after the work began", t.toggle_busy.first_progress, "<= 0.5");
        row("toggle: longest stretch without a new frame", t.toggle_busy.longest_stretch, "<= 0.5");
        row("close request 2 s into a toggle to the process's end", into_a_toggle(home, tree, true),
            "<= 0.5");
        row("Esc 2 s into a toggle to the DONE frame", into_a_toggle(home, tree, false), "<= 0.25");
        if (base.empty()) continue;
        std::vector<double> start_ratio, toggle_ratio, a_start, b_start, a_toggle, b_toggle;
        for (int r = 0; r < runs; ++r) {
            const Timed a = start_up_and_toggle(home, tree);
            const Timed b = start_up_and_toggle(base_home, tree);
            a_start.push_back(a.start_up);
            b_start.push_back(b.start_up);
            a_toggle.push_back(a.toggle);
            b_toggle.push_back(b.toggle);
            start_ratio.push_back(a.start_up / b.start_up);
            toggle_ratio.push_back(a.toggle / b.toggle);
            std::printf("  pair %d: start-up %.3f / %.3f s, toggle %.3f / %.3f s\n", r + 1,
                        a.start_up, b.start_up, a.toggle, b.toggle);
            std::fflush(stdout);
        }
        std::printf("  start-up, %d pairs: %.3f s with progress, %.3f s without (medians)\n", runs,
                    median(a_start), median(b_start));
        std::printf("  toggle, %d pairs: %.3f s with progress, %.3f s without (medians)\n", runs,
                    median(a_toggle), median(b_toggle));
        std::printf("  %-58s %8.4f     (target <= 1.02)\n",
                    "start-up with progress / without (median of pairs)", median(start_ratio));
        std::printf("  %-58s %8.4f     (target <= 1.02)\n",
                    "toggle with progress / without (median of pairs)", median(toggle_ratio));
    }
    fs::remove_all(scratch);
    return 0;
}
