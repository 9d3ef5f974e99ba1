// bench_idle [--base BIN] [--rounds N] TREE
//
// The real window while nobody touches it, with the list of TREE shown (186 x 49 cells of
// 8 x 16; the program beside this binary, started in TREE):
// The program shows the tree list of files (a double tap of left Shift after start-up), the
// pointer where start-up put it, on the tool ribbon.
// 1. Locally, under an Xvfb of its own: the processor time the program takes over 10 s idle at
//    the full pace of the first idle minute, and over 10 s at the slowest pace, reached by
//    moving the program's wall clock on 20 minutes after its start-up (libclock_shift, beside
//    this binary, preloaded; the monotonic clock the pacing sleeps on stays real). Targets: at
//    most 1.5% of one processor at the full pace, at most 0.1% at the slowest.
// 2. Over a network connection: DISPLAY=localhost:N through byte-counter to an Xvfb that
//    offers no shared memory (-extension MIT-SHM), the path ssh -X's untrusted forwarding
//    takes: the bytes a second while idle, and the bytes of a Down and of a PgDn, each way.
//    Targets: idle at most 1 KB a second each way; a Down or a PgDn at most the pixels of the
//    rows it changed, plus 10%.
// With --base BIN (another build's bin folder: its brimlow and fonts), every figure is taken
// for both programs in turn, round after round, and printed side by side (medians).
//
// Make the tree with make-tree: ../shared/tools/make-tree /tmp/tree-100k 100000.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/program_home.h"

namespace {

namespace fs = std::filesystem;
using bench::capture;
using bench::sleep_for;

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const fs::path& directory = ".") {
    const pid_t pid = fork();
    if (pid == 0) {
        for (const std::string& e : environment) putenv(const_cast<char*>(e.c_str()));
        if (chdir(directory.c_str()) != 0) _exit(126);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// An Xvfb on the first free display from `from`; its number, or -1.
int start_xvfb(int from, const std::vector<std::string>& extra, pid_t& pid) {
    for (int n = from; n < from + 20; ++n) {
        if (fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
        std::vector<std::string> argv = {"Xvfb", ":" + std::to_string(n), "-screen",
                                         "0",    "1920x1200x24",          "-noreset"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        pid = spawn(argv, {});
        for (int i = 0; i < 100; ++i) {
            if (capture("xdpyinfo -display :" + std::to_string(n) + " 2>/dev/null | head -1")
                    .find("name of display") != std::string::npos)
                return n;
            sleep_for(0.05);
        }
        stop(pid);
    }
    return -1;
}

// The program's window on `display` once start-up is over (its title names the folder).
std::string wait_for_window(const std::string& display) {
    for (int i = 0; i < 3000; ++i) {
        std::string w = capture("DISPLAY=" + display +
                                " xdotool search --name '; Directory: ' 2>/dev/null | head -1");
        if (!w.empty()) {
            w.pop_back();
            return w;
        }
        sleep_for(0.1);
    }
    return "";
}

// The processor time of every thread of a process, to the nanosecond (schedstat).
double cpu_seconds(pid_t pid) {
    double total = 0;
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : fs::directory_iterator(tasks, error)) {
        double nanoseconds = 0;
        std::ifstream(task.path() / "schedstat") >> nanoseconds;
        total += nanoseconds * 1e-9;
    }
    return total;
}

struct Figures {
    std::map<std::string, double> values;
};

// The tree list of files (a double tap of left Shift, its walk waited for), with the pointer
// where start-up put it, on the tool ribbon, as the program shows it after start-up.
void to_tree_view(const fs::path& bin, const std::string& display, const std::string& window) {
    sleep_for(1);
    // Keys go to the window under the pointer (no window manager).
    capture("DISPLAY=" + display + " xdotool mousemove --window " + window + " " +
            std::to_string(183 * 8 + 4) + " " + std::to_string(39 * 16 + 8));
    capture("DISPLAY=" + display + " '" + (bin / "xtest-send").string() + "' double Shift_L 0.2");
    sleep_for(10);  // the walk of the tree, and the pacing's first seconds
}

// 1. Locally: the idle processor time at the full and the slowest pace.
void local(const fs::path& bin, const fs::path& home, const fs::path& tree, Figures& f) {
    pid_t xvfb = 0;
    const int n = start_xvfb(70, {"-nolisten", "tcp"}, xvfb);
    if (n < 0) return;
    const std::string display = ":" + std::to_string(n);
    const fs::path clock = home / "clock";
    std::ofstream(clock) << "0\n";
    const pid_t app =
        spawn({(home / "brimlow").string()},
              {"DISPLAY=" + display, "LD_PRELOAD=" + (bin / "libclock_shift.so").string(),
               "BRIMLOW_CLOCK_SHIFT=" + clock.string()},
              tree);
    const std::string window = wait_for_window(display);
    if (!window.empty()) {
        to_tree_view(bin, display, window);
        double t = cpu_seconds(app);
        sleep_for(10);
        f.values["idle at the full pace, % of a processor"] = (cpu_seconds(app) - t) * 10;
        std::ofstream(clock) << "1200\n";  // the clock moved on: 20 minutes idle
        sleep_for(3);
        t = cpu_seconds(app);
        sleep_for(10);
        f.values["idle at the slowest pace, % of a processor"] = (cpu_seconds(app) - t) * 10;
    }
    stop(app);
    stop(xvfb);
}

struct Bytes {
    double up = 0, down = 0;
};
Bytes counts(const fs::path& log) {
    Bytes b;
    std::ifstream(log) >> b.up >> b.down;
    return b;
}

// 2. Over a network connection: idle bytes a second, bytes a Down, bytes a PgDn.
void network(const fs::path& bin, const fs::path& home, const fs::path& tree, Figures& f) {
    pid_t xvfb = 0;
    const int n = start_xvfb(80, {"-listen", "tcp", "-ac", "-extension", "MIT-SHM"}, xvfb);
    if (n < 0) return;
    int m = n + 20;  // the relay's display number: port 6000 + m
    const fs::path log = home / "bytes";
    const pid_t relay =
        spawn({(bin / "byte-counter").string(), "--listen", std::to_string(6000 + m), "--connect",
               "127.0.0.1", std::to_string(6000 + n), "--log", log.string()},
              {});
    sleep_for(0.5);
    const std::string direct = ":" + std::to_string(n);
    const pid_t app =
        spawn({(home / "brimlow").string()}, {"DISPLAY=localhost:" + std::to_string(m)}, tree);
    const std::string window = wait_for_window(direct);
    if (!window.empty()) {
        to_tree_view(bin, direct, window);
        Bytes a = counts(log);
        sleep_for(10);
        Bytes b = counts(log);
        f.values["idle, bytes a second to the X server"] = (b.up - a.up) / 10;
        f.values["idle, bytes a second from the X server"] = (b.down - a.down) / 10;
        for (const char* key : {"Down", "Next"}) {
            a = counts(log);
            for (int i = 0; i < 10; ++i) {
                capture("DISPLAY=" + direct + " '" + (bin / "xtest-send").string() + "' key " +
                        key);
                sleep_for(0.5);
            }
            b = counts(log);
            const std::string name = std::string(key) == "Down" ? "a Down" : "a PgDn";
            f.values[name + ", bytes to the X server"] = (b.up - a.up) / 10;
            f.values[name + ", bytes from the X server"] = (b.down - a.down) / 10;
        }
    }
    stop(app);
    stop(relay);
    stop(xvfb);
}

}  // namespace

int main(int argc, char** argv) {
    std::string base, tree;
    int rounds = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--base" && i + 1 < argc)
            base = argv[++i];
        else if (arg == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else
            tree = arg;
    }
    if (tree.empty() || !fs::is_directory(tree)) {
        std::fprintf(stderr, "usage: bench_idle [--base BIN] [--rounds N] TREE\n");
        return 2;
    }
    const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
    const fs::path work = fs::temp_directory_path() / ("bench-idle-" + std::to_string(getpid()));
    std::vector<std::pair<std::string, fs::path>> programs = {{"this build", bin}};
    if (!base.empty()) programs.push_back({"base", fs::canonical(base)});
    std::map<std::string, std::map<std::string, std::vector<double>>> all;
    for (int r = 0; r < rounds; ++r) {
        for (const auto& [name, dir] : programs) {
            const fs::path home = bench::make_program_home(dir, work / name);
            Figures f;
            local(bin, home, fs::canonical(tree), f);
            network(bin, home, fs::canonical(tree), f);
            for (const auto& [what, value] : f.values) all[what][name].push_back(value);
        }
    }
    fs::remove_all(work);
    // The pixels of rows for the targets: a row of 186 cells of 8 x 16, four bytes a pixel.
    const double row = 186.0 * 8 * 16 * 4;
    std::printf("%-44s %14s %14s\n", "median of the rounds", "this build",
                base.empty() ? "" : "base");
    for (auto& [what, by] : all) {
        auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v.empty() ? -1 : v[v.size() / 2];
        };
        std::printf("%-44s %14.2f", what.c_str(), median(by["this build"]));
        if (!base.empty()) std::printf(" %14.2f", median(by["base"]));
        std::printf("\n");
    }
    std::printf(
        "targets: idle 1.5%% at the full pace, 0.1%% at the slowest; 1,024 bytes a second "
        "idle each way; a Down (2 rows and the status row's position: about %.0f bytes) "
        "and a PgDn (48 rows and that: about %.0f bytes) at most their rows' pixels + 10%%\n",
        2.2 * row * 1.1, 48.2 * row * 1.1);
}
