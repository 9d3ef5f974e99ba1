// bench_startup [--runs N] TREE [SMALLDIR]
//
// Times the program's start-up, from the first step to the first frame of the list, on the
// headless back end, the best of N (default 3). Its clock is virtual, so the pauses the
// start-up prescribes (the BUSY pause, the delays, the frame limit) take no real time: the real
// time measured is the work alone, and the pauses are reported separately from the virtual
// clock. The counting walk's echo goes to a pipe read by `cat > /dev/null`. In the same run,
// the same tree read by `find TREE -printf '%s %TY-%Tm-%Td %TT %p\n' > /dev/null`,
// `du -s --apparent-size`, `ncdu -q -o /dev/null` and `gdu -n -p -s` (those installed), with
// the targets: start-up at most 0.7x du, 0.7x ncdu and 0.6x gdu. Without SMALLDIR a directory
// of 1,000 files is made in a temporary folder and timed the same way. Also printed: the
// helper threads the walks use, and the resident memory right after the first start-up in
// TREE, against 1.3 x the bytes of its tree lines + 32 MB + the 64 MB the helpers may read
// ahead.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/program.h"
#include "console/console.h"
#include "console/headless_backend.h"
#include "console/system.h"
#include "scan/workers.h"

namespace fs = std::filesystem;

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct StartUpTime {
    double work = 0;    // real seconds
    double pauses = 0;  // virtual seconds the start-up slept
    int64_t entries = 0;
    int64_t line_bytes = 0;  // bytes of the tree lines
    int64_t resident = 0;    // resident bytes right after the start-up
};

// Resident bytes of this process now (VmRSS of /proc/self/status).
int64_t resident_bytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6) * 1024;
    return 0;
}

StartUpTime time_start_up(const fs::path& home, const fs::path& dir) {
    console::launch_folders(home.string(), fs::canonical(dir).string());
    std::ostringstream dumps;
    console::HeadlessBackend backend(console::parse_script("wait 100000\n"), dumps,
                                     console::LocalTime{2024, 1, 2, 10, 0, 0, 0});
    console::Console con(backend);
    brimlow::State s;
    const auto t0 = std::chrono::steady_clock::now();
    brimlow::start_up(s, con);
    StartUpTime t;
    t.work = seconds_since(t0);
    // Each presented frame advanced the virtual clock by a millisecond that was no pause.
    t.pauses = backend.monotonic() - 0.001 * static_cast<double>(backend.presented_frames());
    t.entries = s.FILECOUNT_TREE;
    t.line_bytes = s.TREEBLOCK_USED;
    t.resident = resident_bytes();
    console::MemFree(s.MHANDLEXMM.data, s.MHANDLEXMM.capacity);
    console::MemFree(s.TREEBLOCK.data, s.TREEBLOCK.capacity);
    console::MemFree(s.spare_tree_block.data, s.spare_tree_block.capacity);
    return t;
}

// Best wall time of `runs` runs of a shell command, or -1 when `tool` is not installed.
double time_tool(const char* tool, const std::string& command, int runs) {
    if (std::system((std::string("command -v ") + tool + " > /dev/null 2>&1").c_str()) != 0)
        return -1;
    double best = 1e300;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        if (std::system((command + " > /dev/null 2>&1").c_str()) != 0)
            std::cerr << tool << " reported errors\n";
        best = std::min(best, seconds_since(t0));
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            paths.push_back(argv[i]);
    }
    if (paths.empty()) {
        std::cerr << "usage: bench_startup [--runs N] TREE [SMALLDIR]\n";
        return 2;
    }
    const fs::path tree = fs::absolute(paths[0]);
    const fs::path scratch = fs::temp_directory_path() / ("brimlow-bench-" + std::to_string(getpid()));
    const fs::path home = scratch / "home";
    fs::create_directories(home);
    std::ofstream(home / "Brimlow.ini") << "\n186\n48\n";  // no animation, no resize wait
    fs::path small = paths.size() > 1 ? fs::absolute(paths[1]) : scratch / "small";
    if (paths.size() <= 1) {
        fs::create_directories(small);
        for (int i = 0; i < 998; ++i) std::ofstream(small / ("file" + std::to_string(i)));
    }

    // The counting walk echoes every entry: send it down a pipe, as a terminal would take it.
    std::fflush(stdout);
    const int saved_stdout = dup(1);
    FILE* sink = popen("cat > /dev/null", "w");
    dup2(fileno(sink), 1);

    const std::string q = "'" + tree.string() + "'";
    const double find_s = time_tool("find", "find " + q + " -printf '%s %TY-%Tm-%Td %TT %p\\n'", runs);
    const double du = time_tool("du", "du -s --apparent-size " + q, runs);
    const double ncdu = time_tool("ncdu", "ncdu -q -o /dev/null " + q, runs);
    const double gdu = time_tool("gdu", "gdu -n -p -s " + q, runs);
    StartUpTime big = time_start_up(home, tree);
    for (int r = 1; r < runs; ++r) big.work = std::min(big.work, time_start_up(home, tree).work);
    const StartUpTime little = time_start_up(home, small);

    std::fflush(stdout);
    dup2(saved_stdout, 1);
    pclose(sink);
    std::printf("tree: %s (%lld tree lines), %d helper threads, best of %d runs\n", tree.c_str(),
                static_cast<long long>(big.entries), scan::Workers::for_this_process().size(),
                runs);
    std::printf("find -printf walk:                 %8.3f s\n", find_s);
    auto tool_row = [](const char* name, double t) {
        if (t < 0)
            std::printf("%-34s not installed\n", name);
        else
            std::printf("%-34s %8.3f s\n", name, t);
    };
    tool_row("du -s --apparent-size:", du);
    tool_row("ncdu -q -o /dev/null:", ncdu);
    tool_row("gdu -n -p -s:", gdu);
    std::printf("start-up to first frame, work:     %8.3f s  (%.2fx find)\n", big.work,
                big.work / find_s);
    auto ratio = [&](const char* name, double t, double target) {
        if (t < 0) return;
        std::printf("  start-up / %-22s %5.2fx (target <= %.1fx)  %s\n", name, big.work / t,
                    target, big.work <= target * t ? "MET" : "MISSED");
    };
    ratio("du", du, 0.7);
    ratio("ncdu", ncdu, 0.7);
    ratio("gdu", gdu, 0.6);
    std::printf("  prescribed pauses (not counted): %8.3f s\n", big.pauses);
    const double limit_mb = (1.3 * static_cast<double>(big.line_bytes) + 32e6) / 1e6 + 64 * 1.048576;
    std::printf("resident after start-up:           %8.1f MB (tree lines %.1f MB; target <= "
                "%.1f MB)  %s\n",
                static_cast<double>(big.resident) / 1e6,
                static_cast<double>(big.line_bytes) / 1e6, limit_mb,
                static_cast<double>(big.resident) / 1e6 <= limit_mb ? "MET" : "MISSED");
    std::printf("1,000-entry directory, work:       %8.3f s  (target < 0.2 s)\n", little.work);
    std::printf("  prescribed pauses (not counted): %8.3f s\n", little.pauses);
    fs::remove_all(scratch);
    return 0;
}
