// bench_modes TREE
//
// Times the view-mode toggles on a tree: the double tap of left Shift to the tree list and back
// (each walks the tree again) and the same with right Shift (the directory walk), on the
// headless back end, whose virtual clock makes the prescribed pauses (the BUSY half second)
// cost no real time. The walks run on the helper threads of the process (their number is
// printed). In the same run: `find TREE -printf '%s %TY-%Tm-%Td %TT %p\n' > /dev/null`, the
// walk a toggle does. Target: each toggle at most 0.5x find.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>

#include "app/cmd_modes.h"
#include "app/program.h"
#include "console/console.h"
#include "console/headless_backend.h"
#include "console/system.h"
#include "scan/workers.h"

namespace fs = std::filesystem;

namespace {

double seconds_of(const std::function<void()>& work) {
    const auto t0 = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: bench_modes TREE\n";
        return 2;
    }
    const fs::path tree = fs::canonical(argv[1]);
    const fs::path home = fs::temp_directory_path() / ("brimlow-modes-" + std::to_string(getpid()));
    fs::create_directories(home);
    std::ofstream(home / "Brimlow.ini") << "\n186\n48\n";  // no animation, no resize wait

    const std::string find = "find '" + tree.string() +
                             "' -printf '%s %TY-%Tm-%Td %TT %p\\n' > /dev/null 2>&1";
    const double find_s = seconds_of([&] {
        if (std::system(find.c_str()) != 0) std::cerr << "find reported errors\n";
    });

    // Start-up echoes every entry of the tree: to /dev/null.
    std::fflush(stdout);
    const int saved_stdout = dup(1);
    FILE* sink = std::fopen("/dev/null", "w");
    dup2(fileno(sink), 1);
    console::launch_folders(home.string(), tree.string());
    std::ostringstream dumps;
    console::HeadlessBackend backend(console::parse_script("wait 100000\n"), dumps,
                                     console::LocalTime{2024, 1, 2, 10, 0, 0, 0});
    console::Console con(backend);
    brimlow::State s;
    brimlow::start_up(s, con);
    std::fflush(stdout);
    dup2(saved_stdout, 1);
    std::fclose(sink);

    const double to_files = seconds_of([&] { brimlow::toggle_tree_files(s, con); });
    const int64_t file_lines = s.FILECOUNT_TREE;
    const double files_back = seconds_of([&] { brimlow::toggle_tree_files(s, con); });
    const double to_dirs = seconds_of([&] { brimlow::toggle_tree_directories(s, con); });
    const int64_t dir_lines = s.FILECOUNT_TREE;
    const double dirs_back = seconds_of([&] { brimlow::toggle_tree_directories(s, con); });

    std::printf("tree: %s (%lld file lines, %lld directory lines), %d helper threads\n",
                tree.c_str(), static_cast<long long>(file_lines),
                static_cast<long long>(dir_lines), scan::Workers::for_this_process().size());
    std::printf("find -printf walk:                     %8.3f s\n", find_s);
    auto row = [&](const char* what, double t) {
        std::printf("%-38s %8.3f s  %5.2fx find (target <= 0.5x)  %s\n", what, t, t / find_s,
                    t <= 0.5 * find_s ? "ok" : "MISSED");
    };
    row("double left Shift, to TreeFILE:", to_files);
    row("double left Shift, back to Directory:", files_back);
    row("double right Shift, to TreeDIRECTORY:", to_dirs);
    row("double right Shift, back to Directory:", dirs_back);
    console::MemFree(s.MHANDLEXMM.data, s.MHANDLEXMM.capacity);
    console::MemFree(s.TREEBLOCK.data, s.TREEBLOCK.capacity);
    console::MemFree(s.spare_tree_block.data, s.spare_tree_block.capacity);
    fs::remove_all(home);
    return 0;
}
