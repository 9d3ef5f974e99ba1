// bench_stats TREE [--benchmark_...]
//
// The count behind the popular file types statistics (40 patterns over every line of the tree
// list, each matching file's length from its status) on the file walk's lines of TREE (made by
// make-tree; the cache is warmed first), against `du -s --apparent-size TREE`, which also reads
// every file's status, in the same run. Target: the statistics take at most 1.0 x du.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "console/system.h"
#include "list/build.h"
#include "list/stats.h"
#include "scan/reference.h"
#include "scan/scan.h"
#include "state/state.h"

extern char** environ;

namespace {

constexpr int64_t kBlockBytes = int64_t{5} << 30;
std::string g_tree;
brimlow::State* g_state = nullptr;
int64_t g_files = 0, g_bytes = 0;

// Runs a program with its output thrown away and waits for it.
void run_quietly(std::vector<std::string> argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
        std::perror("posix_spawnp");
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
}

void BM_Statistics(benchmark::State& state) {
    for (auto _ : state) {
        const brimlow::PopularFormatCounts counts = brimlow::count_popular_formats(*g_state);
        int64_t files = 0, bytes = 0;
        for (const auto& c : counts) {
            files += c.files;
            bytes += c.bytes;
        }
        g_files = files;
        g_bytes = bytes;
    }
    state.counters["lines"] = static_cast<double>(g_state->FILECOUNT_TREE);
}

void BM_DuApparentSize(benchmark::State& state) {
    for (auto _ : state) run_quietly({"du", "-s", "--apparent-size", g_tree});
}

// Keeps the best wall time (seconds) of each benchmark's runs.
class BestTimes : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0)
                continue;
            const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            double& b = best[run.run_name.function_name];
            if (b == 0 || seconds < b) b = seconds;
        }
    }
    std::map<std::string, double> best;
};

BENCHMARK(BM_Statistics)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(BM_DuApparentSize)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_stats TREE [--benchmark_...]\n");
        return 2;
    }
    g_tree = argv[1];
    while (g_tree.size() > 1 && g_tree.back() == '/') g_tree.pop_back();

    static brimlow::State s;
    s.TREEBLOCK = brimlow::Block{console::MemNew(kBlockBytes), kBlockBytes};
    std::copy(brimlow::kPopularFormats.begin(), brimlow::kPopularFormats.end(),
              s.POPULARFORMATS.begin());
    run_quietly({"du", "-s", "--apparent-size", g_tree});  // warms the cache
    treedumpPOOL(g_tree.c_str(), 0, 0, s.ENTRIES, s.TREEBLOCK.data, s.TREEBLOCK.capacity,
                 s.TREEBLOCK_USED);
    brimlow::build_tree_list(s);
    s.mode = brimlow::ViewMode(brimlow::Mode::TreeFile);
    g_state = &s;
    std::printf("tree %s: %lld tree lines\n", g_tree.c_str(),
                static_cast<long long>(s.FILECOUNT_TREE));

    BestTimes reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double stats = reporter.best["BM_Statistics"], du = reporter.best["BM_DuApparentSize"];
    std::printf("\nstatistics: %lld matching files, %lld bytes\n", static_cast<long long>(g_files),
                static_cast<long long>(g_bytes));
    std::printf("best of the repetitions: statistics %.3f s, du -s --apparent-size %.3f s\n", stats,
                du);
    if (du > 0) {
        std::printf("statistics / du = %.2fx (target <= 1.0x)  %s\n", stats / du,
                    stats <= du ? "MET" : "MISSED");
    }
    return 0;
}
