// bench_scaling [--rounds N] [--cold] [--big TREE] TREE [LARGER_TREE]
//
// How start-up scales with the processors it may use, as whole processes, warm cache: for 1,
// 2, 4, 8 processors and all of this process's, the program's start-up (brimlow-headless from
// this binary's folder, up to its first list frame: script "tap Right" and "wait 10", a
// Brimlow.ini of "\n186\n48\n\n", standard output on /dev/null) and `gdu -n -p -s TREE`, in
// turn (A B A B ...), each run pinned with sched_setaffinity to the first K processors, the
// median of N rounds (default 3) and the median of the ratios pair by pair. Also `du -s
// --apparent-size TREE` at 1 and at all processors, the CPU time and the context switches per
// 1,000 entries of each. The targets:
//   at every processor count, start-up at most 0.7x gdu;
//   with all processors of a machine of 8 or more, at most 0.4x gdu;
//   never slower with more processors: each row at most 1.05x the row above it;
//   CPU time with all processors at most 1.5x the CPU time with one;
//   on 2 processors, start-up at most 0.55x du and 0.6x gdu (on TREE);
//   with LARGER_TREE (three times TREE's entries): its time at most 3.3x TREE's, every row.
// Then the walks inside this process, pinned to 2 processors, with 16 helpers against 2
// (target: at most 1.1x). With --cold, start-up, gdu and du on TREE with all processors, the
// page cache dropped before every run (skipped where that is refused), 3 rounds, medians
// (target: start-up at most 0.8x gdu). With --big, start-up and start-up with one TreeFILE
// toggle on that tree beside gdu, with each one's peak memory and the kernel's Slab before and
// after (how much of the tree's metadata the cache kept).
//
//   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRIMLOW_BENCH=ON
//   cmake --build build-rel --target bench_scaling brimlow-headless
//   ../shared/tools/make-tree /tmp/t1m 1000000 42; ../shared/tools/make-tree /tmp/t3m 3000000 11
//   build-rel/bin/bench_scaling /tmp/t1m /tmp/t3m
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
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
#include <iostream>
#include <string>
#include <vector>

#include "bench/common/measure.h"
#include "scan/parallel.h"
#include "scan/workers.h"

namespace fs = std::filesystem;

namespace {

struct Run {
    double wall = 0, cpu = 0;
    double peak_mib = 0;
    double switches = 0;  // voluntary and involuntary
};

std::vector<int> allowed_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set)) cpus.push_back(c);
    return cpus;
}

void pin(const std::vector<int>& cpus, int count) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int i = 0; i < count; ++i) CPU_SET(cpus[static_cast<size_t>(i)], &set);
    sched_setaffinity(0, sizeof set, &set);
}

// Runs argv on the first `count` processors, standard output and error on /dev/null.
Run run(const std::vector<std::string>& argv, const std::vector<int>& cpus, int count) {
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        pin(cpus, count);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    Run r;
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    r.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
    r.switches = static_cast<double>(usage.ru_nvcsw + usage.ru_nivcsw);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::cerr << argv[0] << " ended with status " << status << "\n";
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty()      ? 0
           : v.size() % 2 ? v[v.size() / 2]
                          : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

long slab_kib() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    long value = 0;
    std::string unit;
    while (meminfo >> key >> value >> unit)
        if (key == "Slab:") return value;
    return 0;
}

const char* verdict(bool ok) {
    return ok ? "ok" : "MISSED";
}

// Entries below `tree`, as the counting walk counts them (its echo on /dev/null).
int64_t entries_of(const fs::path& tree) {
    std::fflush(stdout);
    const int saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    scan::TreeCounts counts;
    scan::count_walk(scan::Workers::for_this_process(), tree.c_str(), counts);
    dup2(saved, 1);
    close(null);
    close(saved);
    return counts.entries;
}

struct Row {
    int processors = 0;
    double brimlow = 0, gdu = 0, ratio = 0, cpu = 0, switches_per_k = 0;
};

struct Setup {
    std::string headless;
    fs::path home;
    fs::path startup_script, toggle_script;
    std::vector<int> cpus;
    int rounds = 3;
    bool have_gdu = false, have_du = false;
};

std::vector<std::string> start_up(const Setup& s, const fs::path& tree, const fs::path& script) {
    return {s.headless, "--home", s.home.string(), "--start", tree.string(), script.string()};
}
std::vector<std::string> gdu(const fs::path& tree) {
    return {"gdu", "-n", "-p", "-s", tree};
}
std::vector<std::string> du(const fs::path& tree) {
    return {"du", "-s", "--apparent-size", tree};
}

std::vector<Row> scaling_table(const Setup& s, const fs::path& tree, int64_t entries,
                               const std::vector<int>& counts) {
    std::printf("\n%s: %lld entries, warm cache, median of %d rounds\n", tree.c_str(),
                static_cast<long long>(entries), s.rounds);
    std::printf("%10s %12s %10s %12s %12s %10s %14s\n", "processors", "start-up s", "gdu s",
                "/ gdu", "/ row above", "cpu s", "switches/1000");
    run(start_up(s, tree, s.startup_script), s.cpus, static_cast<int>(s.cpus.size()));  // warm
    if (s.have_gdu) run(gdu(tree), s.cpus, static_cast<int>(s.cpus.size()));
    std::vector<Row> rows;
    for (int k : counts) {
        std::vector<double> a, b, ratio, cpu, sw;
        for (int r = 0; r < s.rounds; ++r) {
            const Run x = run(start_up(s, tree, s.startup_script), s.cpus, k);
            a.push_back(x.wall);
            cpu.push_back(x.cpu);
            sw.push_back(x.switches);
            if (s.have_gdu) {
                const Run y = run(gdu(tree), s.cpus, k);
                b.push_back(y.wall);
                ratio.push_back(x.wall / y.wall);
            }
        }
        Row row;
        row.processors = k;
        row.brimlow = median(a);
        row.gdu = median(b);
        row.ratio = median(ratio);
        row.cpu = median(cpu);
        row.switches_per_k =
            1000.0 * median(sw) / static_cast<double>(std::max<int64_t>(entries, 1));
        const double above = rows.empty() ? 0 : row.brimlow / rows.back().brimlow;
        char above_text[32] = "";
        if (!rows.empty())
            std::snprintf(above_text, sizeof above_text, "%.2f %s", above, verdict(above <= 1.05));
        // At most 0.7x gdu; with all processors of a machine of 8 or more, at most 0.4x; on
        // 2 processors at most 0.6x.
        const bool all_of_many = k == static_cast<int>(s.cpus.size()) && k >= 8;
        const double target = all_of_many ? 0.4 : k == 2 ? 0.6 : 0.7;
        char ratio_text[32] = "-";
        if (s.have_gdu)
            std::snprintf(ratio_text, sizeof ratio_text, "%.2f %s", row.ratio,
                          verdict(row.ratio <= target));
        std::printf("%10d %12.3f %10.3f %12s %12s %10.2f %14.2f\n", k, row.brimlow, row.gdu,
                    ratio_text, above_text, row.cpu, row.switches_per_k);
        rows.push_back(row);
    }
    const double cpu_ratio = rows.back().cpu / rows.front().cpu;
    std::printf("CPU time, all processors / one: %.2f (target <= 1.5) %s\n", cpu_ratio,
                verdict(cpu_ratio <= 1.5));
    if (s.have_du) {
        std::vector<int> du_counts = {1};
        if (s.cpus.size() > 2) du_counts.push_back(2);
        if (s.cpus.size() > 1) du_counts.push_back(static_cast<int>(s.cpus.size()));
        for (int k : du_counts) {
            std::vector<double> a, b;
            for (int r = 0; r < s.rounds; ++r) {
                a.push_back(run(start_up(s, tree, s.startup_script), s.cpus, k).wall);
                b.push_back(run(du(tree), s.cpus, k).wall);
            }
            const double ratio = median(a) / median(b);
            std::printf("du -s --apparent-size, %2d processors: %.3f s; start-up %.3f s, %.2fx du",
                        k, median(b), median(a), ratio);
            if (k == 2) std::printf(" (target <= 0.55) %s", verdict(ratio <= 0.55));
            std::printf("\n");
        }
    }
    return rows;
}

// The walk start-up makes, inside this process, pinned to 2 processors: with 16 helpers
// against 2 helpers, in turn.
void oversubscribed(const Setup& s, const fs::path& tree) {
    if (s.cpus.size() < 2) return;
    pin(s.cpus, 2);
    const int64_t capacity = int64_t{8} << 30;
    char* pool =
        static_cast<char*>(mmap(nullptr, static_cast<size_t>(capacity), PROT_READ | PROT_WRITE,
                                MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
    if (pool == MAP_FAILED) return;
    std::fflush(stdout);
    const int saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    auto walk = [&](scan::Workers& helpers) {
        dup2(null, 1);
        scan::TreeCounts counts;
        int64_t entries = 0, used = 0;
        const auto t0 = std::chrono::steady_clock::now();
        scan::count_and_file_walk(helpers, tree.c_str(), counts, entries, pool, capacity, used);
        const double t =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        dup2(saved, 1);
        return t;
    };
    std::vector<double> ratios, two, sixteen;
    {
        scan::Workers h2(2), h16(16);
        walk(h2);
        for (int r = 0; r < s.rounds; ++r) {
            two.push_back(walk(h2));
            sixteen.push_back(walk(h16));
            ratios.push_back(sixteen.back() / two.back());
        }
    }
    close(null);
    close(saved);
    munmap(pool, static_cast<size_t>(capacity));
    pin(s.cpus, static_cast<int>(s.cpus.size()));
    const double ratio = median(ratios);
    std::printf(
        "\nwalk on 2 processors: 2 helpers %.3f s, 16 helpers %.3f s, %.2fx (target <= "
        "1.1) %s\n",
        median(two), median(sixteen), ratio, verdict(ratio <= 1.1));
}

void cold(const Setup& s, const fs::path& tree) {
    if (!bench::drop_caches()) {
        std::printf("\ncold runs skipped: the page cache cannot be dropped here (needs root)\n");
        return;
    }
    const int all = static_cast<int>(s.cpus.size());
    std::vector<double> a, b, c;
    for (int r = 0; r < 3; ++r) {
        bench::drop_caches();
        a.push_back(run(start_up(s, tree, s.startup_script), s.cpus, all).wall);
        if (s.have_gdu) {
            bench::drop_caches();
            b.push_back(run(gdu(tree), s.cpus, all).wall);
        }
        if (s.have_du) {
            bench::drop_caches();
            c.push_back(run(du(tree), s.cpus, all).wall);
        }
    }
    std::printf(
        "\ncold (caches dropped before each run), %d processors, median of 3: start-up "
        "%.3f s, gdu %.3f s, du %.3f s",
        all, median(a), median(b), median(c));
    if (s.have_gdu) {
        const double ratio = median(a) / median(b);
        std::printf("; start-up %.2fx gdu (target <= 0.8) %s", ratio, verdict(ratio <= 0.8));
    }
    std::printf("\n");
}

void big(const Setup& s, const fs::path& tree) {
    const int all = static_cast<int>(s.cpus.size());
    const long slab_cold = slab_kib();
    run(start_up(s, tree, s.startup_script), s.cpus, all);  // reads the tree into the cache
    const long slab_before = slab_kib();
    const Run up = run(start_up(s, tree, s.startup_script), s.cpus, all);
    const Run toggled = run(start_up(s, tree, s.toggle_script), s.cpus, all);
    Run g;
    if (s.have_gdu) g = run(gdu(tree), s.cpus, all);
    const long slab_after = slab_kib();
    std::printf("\n%s, %d processors (one run each):\n", tree.c_str(), all);
    std::printf("  start-up            %8.3f s, peak %8.1f MiB\n", up.wall, up.peak_mib);
    std::printf("  start-up + toggle   %8.3f s, peak %8.1f MiB (the toggle: %.3f s)\n",
                toggled.wall, toggled.peak_mib, toggled.wall - up.wall);
    if (s.have_gdu)
        std::printf("  gdu                 %8.3f s, peak %8.1f MiB; start-up %.2fx gdu\n", g.wall,
                    g.peak_mib, up.wall / g.wall);
    std::printf("  Slab before the first walk %ld MiB, after it %ld MiB, after the runs %ld MiB\n",
                slab_cold / 1024, slab_before / 1024, slab_after / 1024);
}

}  // namespace

int main(int argc, char** argv) {
    Setup s;
    bool cold_runs = false;
    fs::path big_tree;
    std::vector<fs::path> trees;
    bool usable = true;
    // A tree that is not there, or an option not known, gets the usage rather than an exception.
    auto tree_at = [&](const char* path) {
        std::error_code error;
        fs::path tree = fs::canonical(path, error);
        if (error || !fs::is_directory(tree)) usable = false;
        return tree;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc)
            s.rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--cold")
            cold_runs = true;
        else if (a == "--big" && i + 1 < argc)
            big_tree = tree_at(argv[++i]);
        else if (a.rfind("-", 0) == 0)
            usable = false;
        else
            trees.push_back(tree_at(argv[i]));
    }
    if (!usable || trees.empty() || trees.size() > 2) {
        std::cerr << "usage: bench_scaling [--rounds N] [--cold] [--big TREE] TREE "
                     "[LARGER_TREE]\n";
        return 2;
    }
    const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
    s.headless = (bin / "brimlow-headless").string();
    s.cpus = allowed_cpus();
    s.have_gdu = bench::installed("gdu");
    s.have_du = bench::installed("du");
    s.home = fs::temp_directory_path() / ("brimlow-scaling-" + std::to_string(getpid()));
    fs::create_directories(s.home);
    std::ofstream(s.home / "Brimlow.ini") << "\n186\n48\n\n";
    for (const auto& f : fs::directory_iterator(bin))
        if (f.path().extension() == ".ttf")
            fs::create_symlink(f.path(), s.home / f.path().filename());
    s.startup_script = s.home / "start-up";
    std::ofstream(s.startup_script) << "tap Right\nwait 10\n";
    s.toggle_script = s.home / "toggle";
    std::ofstream(s.toggle_script) << "tap Right\nwait 10\ndown LShift\nwait 0.05\nup LShift\n"
                                      "wait 0.15\ndown LShift\nwait 0.05\nup LShift\nwait 10\n";

    std::vector<int> counts;
    for (int k : {1, 2, 4, 8})
        if (k < static_cast<int>(s.cpus.size())) counts.push_back(k);
    counts.push_back(static_cast<int>(s.cpus.size()));
    std::printf("%zu processors; helpers: %d for all of them (scan::Workers::helpers_for)%s\n",
                s.cpus.size(), scan::Workers::helpers_for(static_cast<int>(s.cpus.size())),
                s.have_gdu ? "" : "; gdu is not installed: its columns are empty");

    std::vector<std::vector<Row>> tables;
    std::vector<int64_t> entries;
    for (const fs::path& tree : trees) {
        entries.push_back(entries_of(tree));
        tables.push_back(scaling_table(s, tree, entries.back(), counts));
    }
    if (tables.size() == 2) {
        std::printf("\n%s / %s (%.2fx the entries), target <= 3.3x:\n", trees[1].c_str(),
                    trees[0].c_str(),
                    static_cast<double>(entries[1]) / static_cast<double>(entries[0]));
        for (size_t i = 0; i < counts.size(); ++i) {
            const double r = tables[1][i].brimlow / tables[0][i].brimlow;
            std::printf("  %2d processors: %.2fx %s\n", counts[i], r, verdict(r <= 3.3));
        }
    }
    oversubscribed(s, trees[0]);
    if (cold_runs) cold(s, trees[0]);
    if (!big_tree.empty()) big(s, big_tree);
    fs::remove_all(s.home);
    return 0;
}
