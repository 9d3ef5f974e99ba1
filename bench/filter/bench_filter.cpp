// bench_filter [--runs N] [--dir DIR] [--tree TREE] [--no-window]
//
// The filter, timed as the program runs it, against standard tools over the same data in the
// same run (best of N runs each, default 3, files in the page cache):
//
// 1. The hex-view filter of a 1 GiB file (random bytes with lines of text, some holding the
//    pattern in mixed case; made in DIR, default /tmp, and removed at the end) for a literal
//    pattern: filter_hex_view, the filter command's own hex branch, with its progress bar every
//    8,192 records and one typed key taken per record. Once on the headless back end and once
//    in the real window under a private Xvfb (presents included). Against
//      rg -c -a -i -F PATTERN FILE      and      grep -c -i -F PATTERN FILE
//    Targets, against the faster of the two: headless <= 1.0x, window <= 1.5x.
// 2. The filter of the file tree list of TREE (given with --tree, for example one made by
//    make-tree; without it this part is left out) for "*.JPG": filter_tree_index, against
//    grep -c -i '\.jpg$' over the same lines written to a file. Target <= 1.0x.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/cmd_filter.h"
#include "console/console.h"
#include "console/headless_backend.h"
#include "console/system.h"
#include "list/build.h"
#include "list/filter.h"
#include "list/hex.h"
#include "scan/reference.h"
#include "scan/scan.h"
#include "state/state.h"
#if BRIMLOW_BENCH_WINDOW
#include "bench/common/xvfb.h"
#include "console/window_backend.h"
#endif

extern char** environ;

namespace {

constexpr const char* kPattern = "brimlow needle";
constexpr int64_t kFileBytes = int64_t{1} << 30;
constexpr int64_t kBlockBytes = int64_t{5} << 30;

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Processor seconds (user + system) of this process and of its waited-for children.
double cpu_seconds() {
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u{};
        getrusage(who, &u);
        total += static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                 static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
    }
    return total;
}

// The best wall time of `runs` calls; `cpu` gets the processor time of the fastest call.
// The machine may be shared: the processor time shows what the work itself cost.
double best_of(int runs, const std::function<void()>& work, double* cpu = nullptr) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const double t0 = now(), c0 = cpu_seconds();
        work();
        const double wall = now() - t0;
        if (wall < best) {
            best = wall;
            if (cpu) *cpu = cpu_seconds() - c0;
        }
    }
    return best;
}

// Runs argv with standard output captured; returns it (the tool's count).
std::string capture(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "bench_filter: cannot run %s\n", argv[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// 1 GiB of random bytes (a fixed seed) with a line of text every 4 KB or so; one text line in
// 64 holds the pattern in mixed case.
void make_file(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::perror(path.c_str());
        std::exit(1);
    }
    uint64_t x = 0x9E3779B97F4A7C15ull;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    std::vector<char> chunk(size_t{4} << 20);
    const std::string text = "\nThe quick brown fox jumps over the lazy dog, 0123456789.\n";
    const std::string needle = "\nfound: BrimLow NEEDLE in the haystack\n";
    for (int64_t written = 0; written < kFileBytes; written += static_cast<int64_t>(chunk.size())) {
        for (size_t i = 0; i < chunk.size(); i += 8) {
            const uint64_t v = next();
            std::memcpy(chunk.data() + i, &v, 8);
        }
        for (size_t at = next() % 4096; at + 64 < chunk.size(); at += 2048 + next() % 4096) {
            const std::string& t = next() % 64 == 0 ? needle : text;
            std::memcpy(chunk.data() + at, t.data(), t.size());
        }
        std::fwrite(chunk.data(), 1, chunk.size(), f);
    }
    std::fclose(f);
}

void read_through(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::vector<char> buf(size_t{1} << 20);
    while (f != nullptr && std::fread(buf.data(), 1, buf.size(), f) > 0) {
    }
    if (f != nullptr) std::fclose(f);
}

// The hex view of `path` on a 186 x 49 screen, as opening the file leaves it.
void open_view(brimlow::State& s, console::Console& con, const std::string& path) {
    con.ControlCharacters(false);
    con.NewScreen(186, 49);
    s.XDIMCOL = 186;
    s.YDIMROW = 48;
    s.mode = brimlow::ViewMode(brimlow::Mode::Hex);
    if (!brimlow::open_hex_file(s, path)) {
        std::fprintf(stderr, "bench_filter: cannot open %s\n", path.c_str());
        std::exit(1);
    }
}

void verdict(const char* what, double value, double limit) {
    std::printf("%-52s %6.2fx (target <= %.1fx)  %s\n", what, value, limit,
                value <= limit ? "MET" : "MISSED");
}

#if BRIMLOW_BENCH_WINDOW
double window_filter(int runs, const std::string& path, int64_t& matches, double& cpu) {
    const bench::Xvfb xvfb("1920x1080x24");
    if (!xvfb.started()) {
        std::fprintf(stderr, "bench_filter: could not start Xvfb\n");
        return -1;
    }
    double best = -1;
    {
        console::WindowBackend window("bench_filter");
        console::Console con(window);
        brimlow::State s;
        open_view(s, con, path);
        for (int i = 0; i < 500 && !con.WindowExists(); ++i) con.Limit(100);
        con.Display();
        best = best_of(
            runs, [&] { matches = brimlow::filter_hex_view(s, con, kPattern); }, &cpu);
    }
    return best;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    std::string dir = "/tmp", tree;
    bool with_window = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--dir" && i + 1 < argc)
            dir = argv[++i];
        else if (a == "--tree" && i + 1 < argc)
            tree = argv[++i];
        else if (a == "--no-window")
            with_window = false;
        else {
            std::fprintf(
                stderr, "usage: bench_filter [--runs N] [--dir DIR] [--tree TREE] [--no-window]\n");
            return 2;
        }
    }

    // ---- the hex view of a 1 GiB file ----
    const std::string path = dir + "/brimlow-bench-filter-" + std::to_string(getpid()) + ".bin";
    make_file(path);
    read_through(path);
    std::printf("1 GiB file %s, pattern \"%s\", best of %d runs, file in the page cache\n",
                path.c_str(), kPattern, runs);
    double reading_cpu = 0, rg_cpu = 0, grep_cpu = 0, headless_cpu = 0;
    const double reading = best_of(
        runs, [&] { read_through(path); }, &reading_cpu);
    std::string rg_count, grep_count;
    const double rg = best_of(
        runs,
        [&] {
            rg_count = capture({"rg", "-c", "-a", "-i", "-F", kPattern, path});
        },
        &rg_cpu);
    const double grep = best_of(
        runs,
        [&] {
            grep_count = capture({"grep", "-c", "-i", "-F", kPattern, path});
        },
        &grep_cpu);

    int64_t headless_matches = 0;
    double headless = 0;
    {
        std::ostringstream sink;
        console::HeadlessBackend backend(console::parse_script("wait 1000000\n"), sink, {});
        console::Console con(backend);
        brimlow::State s;
        open_view(s, con, path);
        headless = best_of(
            runs, [&] { headless_matches = brimlow::filter_hex_view(s, con, kPattern); },
            &headless_cpu);
    }
    std::printf("%-40s %7s   %s\n", "", "wall", "processor");
    std::printf("%-40s %7.3f s %7.3f s\n", "reading the file (fread, 1 MB blocks)", reading,
                reading_cpu);
    std::printf("%-40s %7.3f s %7.3f s  (%s lines)\n", "rg -c -a -i -F", rg, rg_cpu,
                rg_count.c_str());
    std::printf("%-40s %7.3f s %7.3f s  (%s lines)\n", "grep -c -i -F", grep, grep_cpu,
                grep_count.c_str());
    std::printf("%-40s %7.3f s %7.3f s  (%lld records)\n", "hex filter, headless", headless,
                headless_cpu, static_cast<long long>(headless_matches));
    const double faster = std::min(rg, grep);
    verdict("hex filter headless / faster of rg and grep", headless / faster, 1.0);
    verdict("  the same in processor time", headless_cpu / std::min(rg_cpu, grep_cpu), 1.0);
#if BRIMLOW_BENCH_WINDOW
    if (with_window) {
        int64_t window_matches = 0;
        double window_cpu = 0;
        const double window = window_filter(runs, path, window_matches, window_cpu);
        if (window > 0) {
            std::printf("%-40s %7.3f s %7.3f s  (%lld records)\n", "hex filter, window under Xvfb",
                        window, window_cpu, static_cast<long long>(window_matches));
            verdict("hex filter in the window / faster of rg and grep", window / faster, 1.5);
        }
    }
#else
    (void)with_window;
#endif
    std::remove(path.c_str());

    // ---- the tree list ----
    if (tree.empty()) {
        std::printf(
            "no tree given (--tree TREE, e.g. made by make-tree): the tree list filter is "
            "not measured\n");
        return 0;
    }
    brimlow::State s;
    s.TREEBLOCK = brimlow::Block{console::MemNew(kBlockBytes), kBlockBytes};
    s.ENTRIES = s.TREEBLOCK_USED = 0;
    treedumpPOOL(tree.c_str(), 0, 0, s.ENTRIES, s.TREEBLOCK.data, s.TREEBLOCK.capacity,
                 s.TREEBLOCK_USED);
    brimlow::build_tree_list(s);
    s.mode = brimlow::ViewMode(brimlow::Mode::TreeFile);
    const std::string lines_path = dir + "/brimlow-bench-tree-" + std::to_string(getpid()) + ".txt";
    {
        std::ofstream out(lines_path, std::ios::binary);
        for (int64_t k = 1; k <= s.FILECOUNT_TREE; ++k) {
            const std::string_view line = brimlow::tree_line(s, k);
            out << line.substr(0, line.size() - 1) << '\n';  // without its NUL
        }
    }
    read_through(lines_path);
    int64_t tree_matches = 0;
    double filter_cpu = 0, tree_grep_cpu = 0;
    const double filter = best_of(
        runs, [&] { tree_matches = brimlow::filter_tree_index(s, "*.JPG"); }, &filter_cpu);
    std::string tree_grep_count;
    const double tree_grep = best_of(
        runs,
        [&] {
            tree_grep_count = capture({"grep", "-c", "-i", "\\.jpg$", lines_path});
        },
        &tree_grep_cpu);
    std::remove(lines_path.c_str());
    std::printf("tree %s: %lld lines, best of %d runs\n", tree.c_str(),
                static_cast<long long>(s.FILECOUNT_TREE), runs);
    std::printf("%-40s %7.3f s %7.3f s  (%lld lines)\n", "tree filter *.JPG", filter, filter_cpu,
                static_cast<long long>(tree_matches));
    std::printf("%-40s %7.3f s %7.3f s  (%s lines)\n", "grep -c -i '\\.jpg$'", tree_grep,
                tree_grep_cpu, tree_grep_count.c_str());
    verdict("tree filter / grep", filter / tree_grep, 1.0);
    return 0;
}
