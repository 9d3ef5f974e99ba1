// bench_echo [--runs N] --base HEADLESS TREE
//
// The start-up walk's echo into a fast standard output, against a build of the program whose
// echo wrote on the walking thread: start-up in TREE on the headless back end (bin/brimlow-
// headless, beside this benchmark, and HEADLESS, for example that binary of a build of the
// commit before), from launch to the end of the walk (the script ends at the first look of
// the tree list's build, which follows the walk), the echo
//   - to /dev/null,
//   - to a file in a temporary folder (truncated before each run),
//   - to a pipe drained by `cat > /dev/null`,
// the two programs in turn (A B B A A B ..., N pairs per sink, default 9, one warm-up run of
// each first): the median and best time of each, the median of the pairs' ratios (target at
// most 1.02 for each sink) and the ratio of the best times (on a busy machine the best run is
// the one least disturbed). Both run with the same home folder (this build's fonts, 186 x 48
// cells) and the same processors (run it under taskset to choose them).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/measure.h"

namespace fs = std::filesystem;

namespace {

enum class Sink { Null, File, Pipe };
const char* name_of(Sink sink) {
    return sink == Sink::Null ? "/dev/null" : sink == Sink::File ? "a file" : "cat > /dev/null";
}

pid_t spawn(const std::vector<std::string>& args, int in, int out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::perror(argv[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int wait_for(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// Wall seconds of one start-up of `driver` with its echo to `sink`.
double start_up(const std::string& driver, const fs::path& home, const fs::path& tree,
                const fs::path& scratch, Sink sink) {
    const std::vector<std::string> args = {
        driver,        "--home", home.string(), "--start",
        tree.string(), "--out",  "/dev/null",   (scratch / "script.txt").string()};
    int out = -1;
    pid_t cat = -1;
    if (sink == Sink::Null) {
        out = open("/dev/null", O_WRONLY | O_CLOEXEC);
    } else if (sink == Sink::File) {
        out = open((scratch / "echo.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    } else {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) std::exit(1);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        cat = spawn({"cat"}, ends[0], null);
        close(null);
        close(ends[0]);
        out = ends[1];
    }
    const double t0 = bench::now();
    const pid_t pid = spawn(args, -1, out);
    close(out);
    const int status = wait_for(pid);
    if (cat > 0) wait_for(cat);  // the echo is through once cat has read all of it
    const double seconds = bench::now() - t0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed (status %d)\n", driver.c_str(), status);
        std::exit(1);
    }
    return seconds;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 9;
    std::string base;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--base" && i + 1 < argc)
            base = argv[++i];
        else
            paths.push_back(a);
    }
    if (paths.size() != 1 || base.empty()) {
        std::fprintf(stderr, "usage: bench_echo [--runs N] --base HEADLESS TREE\n");
        return 2;
    }
    const std::string driver = BRIMLOW_HEADLESS;
    const fs::path tree = fs::canonical(paths[0]);
    const fs::path scratch =
        fs::temp_directory_path() / ("brimlow-bench-echo-" + std::to_string(getpid()));
    const fs::path home = scratch / "home";
    fs::create_directories(home);
    for (const auto& e : fs::directory_iterator(fs::path(driver).parent_path()))
        if (e.path().extension() == ".ttf")
            fs::create_symlink(e.path(), home / e.path().filename());
    std::ofstream(home / "Brimlow.ini") << "\n186\n48\n";  // no animation, no resize wait
    std::ofstream(scratch / "script.txt") << "after-work lines 1\n";

    std::printf("tree: %s, %d pairs per sink; this build: %s; base: %s\n", tree.c_str(), runs,
                driver.c_str(), base.c_str());
    for (const Sink sink : {Sink::Null, Sink::File, Sink::Pipe}) {
        start_up(driver, home, tree, scratch, sink);  // warm-up
        start_up(base, home, tree, scratch, sink);
        std::vector<double> ours, theirs, ratios;
        for (int r = 0; r < runs; ++r) {
            // The order changes every pair, so drift favours neither.
            double a, b;
            if (r % 2 == 0) {
                a = start_up(driver, home, tree, scratch, sink);
                b = start_up(base, home, tree, scratch, sink);
            } else {
                b = start_up(base, home, tree, scratch, sink);
                a = start_up(driver, home, tree, scratch, sink);
            }
            ours.push_back(a);
            theirs.push_back(b);
            ratios.push_back(a / b);
        }
        const double ratio = median(ratios);
        const double best = *std::min_element(ours.begin(), ours.end()),
                     best_base = *std::min_element(theirs.begin(), theirs.end());
        std::printf(
            "echo to %-16s this build %.3f s, base %.3f s (medians), best %.3f / %.3f s\n"
            "  this / base: median of pairs %.3fx (target <= 1.02x)  %s; best times "
            "%.3fx\n",
            name_of(sink), median(ours), median(theirs), best, best_base, ratio,
            ratio <= 1.02 ? "MET" : "MISSED", best / best_base);
    }
    fs::remove_all(scratch);
    return 0;
}
