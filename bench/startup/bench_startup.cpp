// bench_startup TREE [SMALLDIR]
//
// Times the program's start-up, from the first step to the first frame of the list, on the
// headless back end. Its clock is virtual, so the pauses the start-up prescribes (the BUSY
// pause, the delays, the frame limit) take no real time: the real time measured is the work
// alone, and the pauses are reported separately from the virtual clock. The counting walk's
// echo goes to a pipe read by `cat > /dev/null`. In the same run: one
// `find TREE -printf '%s %TY-%Tm-%Td %TT %p\n' > /dev/null`. Without SMALLDIR a directory of
// 1,000 files is made in a temporary folder and timed the same way. Also printed: the resident
// memory right after the start-up in TREE, against 1.3 x the bytes of its tree lines + 32 MB.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "app/program.h"
#include "console/console.h"
#include "console/headless_backend.h"
#include "console/system.h"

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
    return t;
}

double time_find(const fs::path& dir) {
    const std::string cmd = "find '" + dir.string() +
                            "' -printf '%s %TY-%Tm-%Td %TT %p\\n' > /dev/null 2>&1";
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) std::cerr << "find reported errors\n";
    return seconds_since(t0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: bench_startup TREE [SMALLDIR]\n";
        return 2;
    }
    const fs::path tree = fs::absolute(argv[1]);
    const fs::path scratch = fs::temp_directory_path() / ("brimlow-bench-" + std::to_string(getpid()));
    const fs::path home = scratch / "home";
    fs::create_directories(home);
    std::ofstream(home / "Brimlow.ini") << "\n186\n48\n";  // no animation, no resize wait
    fs::path small = argc > 2 ? fs::absolute(argv[2]) : scratch / "small";
    if (argc <= 2) {
        fs::create_directories(small);
        for (int i = 0; i < 998; ++i) std::ofstream(small / ("file" + std::to_string(i)));
    }

    // The counting walk echoes every entry: send it down a pipe, as a terminal would take it.
    std::fflush(stdout);
    const int saved_stdout = dup(1);
    FILE* sink = popen("cat > /dev/null", "w");
    dup2(fileno(sink), 1);

    const double find_s = time_find(tree);
    const StartUpTime big = time_start_up(home, tree);
    const StartUpTime little = time_start_up(home, small);

    std::fflush(stdout);
    dup2(saved_stdout, 1);
    pclose(sink);
    std::printf("tree: %s (%lld tree lines)\n", tree.c_str(), static_cast<long long>(big.entries));
    std::printf("find -printf walk:                 %8.3f s\n", find_s);
    std::printf("start-up to first frame, work:     %8.3f s  (%.2fx find; target <= 1.5x)\n",
                big.work, big.work / find_s);
    std::printf("  prescribed pauses (not counted): %8.3f s\n", big.pauses);
    const double limit_mb = (1.3 * static_cast<double>(big.line_bytes) + 32e6) / 1e6;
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
