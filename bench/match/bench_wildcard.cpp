// The popular-file-type count: the case-insensitive matcher over 1,000,000 tree-list lines for
// each of the 40 file-type patterns, exactly the statistics command's inner loop (find the path
// after the first ':' of the line, match the whole path). fnmatch(3) with FNM_CASEFOLD does the
// same work on the same lines in the same run for comparison; both must count the same matches.
//
// The lines are synthesised in the tree-line layout (size field, size tag, sortable time, full
// path, NUL) with directory and file names like those of a real home folder.
#include <fnmatch.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/match/summary.h"
#include "match/match.h"

namespace {

constexpr int64_t kLines = 1'000'000;

constexpr std::array<const char*, 40> kPopular = {
    "*.MOBI", "*.EPUB", "*.PDF", "*.DOC", "*.DJVU", "*.RTF", "*.PS",  "*.HTM", "*.HTML", "*.TXT",
    "*.JSON", "*.XML",  "*.CHM", "*.PNG", "*.JPG",  "*.GIF", "*.TAR", "*.ZIP", "*.RAR",  "*.7Z",
    "*.BZ2",  "*.GZ",   "*.XZ",  "*.ASM", "*.H",    "*.C",   "*.CPP", "*.DLL", "*.OBJ",  "*.LIB",
    "*.EXE",  "*.BAT",  "*.SH",  "*.MP3", "*.MP4",  "*.MKV", "*.AVI", "*.WAV", "*.FLAC", "*.ISO"};

struct TreeLines {
    std::string block;            // the lines, each ending with its NUL
    std::vector<uint32_t> start;  // offset of each line in block
};

TreeLines make_lines() {
    static const char* const kDirs[] = {
        "src",     "include",   "lib",   "docs",   "assets", "images", "photos", "music",
        "archive", "projects",  "build", "tests",  "data",   "backup", "misc",   "old",
        "reports", "downloads", "web",   "config", "vendor", "tools",  "drafts", "Übersicht"};
    static const char* const kWords[] = {
        "report", "notes", "draft", "final", "summary", "invoice", "budget", "plan",
        "photo",  "scan",  "track", "song",  "intro",   "main",    "util",   "parser",
        "config", "index", "style", "data",  "test",    "backup",  "readme", "letter",
        "table",  "chart", "todo",  "log",   "results", "minutes", "résumé", "café"};
    static const char* const kExts[] = {".txt", ".pdf", ".png",  ".jpg", ".c",    ".h",
                                        ".cpp", ".zip", ".gz",   ".mp3", ".html", ".json",
                                        ".TXT", ".JPG", ".epub", ".iso", ".sh",   ""};
    static const int kWeights[] = {14, 8, 8, 14, 10, 8, 8, 3, 3, 6, 8, 10, 1, 2, 1, 1, 2, 4};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

    std::mt19937_64 rng(1);
    std::discrete_distribution<int> ext(std::begin(kWeights), std::end(kWeights));
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); };

    TreeLines lines;
    lines.block.reserve(static_cast<size_t>(kLines) * 110);
    lines.start.reserve(kLines);
    char head[128];  // 51 bytes used; room for what the compiler cannot bound
    for (int64_t i = 0; i < kLines; ++i) {
        const uint64_t size = rng() % 70000;
        const int month = pick(12);
        std::snprintf(head, sizeof head,
                      "000,000,000,%03d,%03d   KB  %04d_%02d/%s-%02d_%02d:%02d:%02d  ",
                      static_cast<int>(size / 1000), static_cast<int>(size % 1000), 2010 + pick(15),
                      month + 1, kMonths[month], 1 + pick(28), pick(24), pick(60), pick(60));
        lines.start.push_back(static_cast<uint32_t>(lines.block.size()));
        lines.block += head;
        lines.block += "/home/user/tree";
        for (int d = pick(8); d > 0; --d) {
            lines.block += '/';
            lines.block += kDirs[pick(24)];
        }
        lines.block += '/';
        lines.block += kWords[pick(32)];
        if (pick(4) == 0) {
            lines.block += ' ';
            lines.block += kWords[pick(32)];
        }
        lines.block += std::to_string(pick(100));
        lines.block += kExts[ext(rng)];
        lines.block += '\0';
    }
    return lines;
}

const TreeLines& lines() {
    static const TreeLines built = make_lines();
    return built;
}

// Matches counted by each run over one whole pass; every run must count the same.
std::map<std::string, int64_t> g_found;

void finish(benchmark::State& state, const char* name, int64_t found) {
    g_found[name] = found;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPopular.size()) * kLines);
    state.counters["matches"] = static_cast<double>(found);
    state.counters["pass_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

int matcher(const char* pattern, const char* path) {
    return Mirovka_Wildcard_CaseInsensitive(pattern, path) != 0 ? 1 : 0;
}
int with_fnmatch(const char* pattern, const char* path) {
    return fnmatch(pattern, path, FNM_CASEFOLD) == 0 ? 1 : 0;
}

// 40 passes over the lines, one per pattern, each line's path found once beforehand: the
// matching work of the count.
template <int (*Match)(const char*, const char*)>
void paths_known(benchmark::State& state, const char* name) {
    const TreeLines& l = lines();
    std::vector<const char*> paths;
    paths.reserve(l.start.size());
    for (const uint32_t start : l.start) {
        paths.push_back(std::strchr(l.block.data() + start, ':') + 8);
    }
    int64_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (const char* pattern : kPopular) {
            for (const char* path : paths) found += Match(pattern, path);
        }
        benchmark::DoNotOptimize(found);
    }
    finish(state, name, found);
}

// As the statistics command is written: per pattern and line, find the line's first ':' (the
// path starts 8 bytes after it), then match.
template <int (*Match)(const char*, const char*)>
void statistics_loop(benchmark::State& state, const char* name) {
    const TreeLines& l = lines();
    int64_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (const char* pattern : kPopular) {
            for (const uint32_t start : l.start) {
                found += Match(pattern, std::strchr(l.block.data() + start, ':') + 8);
            }
        }
        benchmark::DoNotOptimize(found);
    }
    finish(state, name, found);
}

// The same 40 x 1,000,000 matches with the loops the other way round: each line is matched
// against all 40 patterns while it is in the cache, so the lines are read once, not 40 times.
void BM_LineOuter_Matcher(benchmark::State& state) {
    const TreeLines& l = lines();
    int64_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (const uint32_t start : l.start) {
            const char* path = std::strchr(l.block.data() + start, ':') + 8;
            for (const char* pattern : kPopular) found += matcher(pattern, path);
        }
        benchmark::DoNotOptimize(found);
    }
    finish(state, "line-outer matcher", found);
}

void BM_PathsKnown_Matcher(benchmark::State& s) {
    paths_known<matcher>(s, "paths-known matcher");
}
void BM_PathsKnown_fnmatch(benchmark::State& s) {
    paths_known<with_fnmatch>(s, "paths-known fnmatch");
}
void BM_StatisticsLoop_Matcher(benchmark::State& s) {
    statistics_loop<matcher>(s, "statistics-loop matcher");
}
void BM_StatisticsLoop_fnmatch(benchmark::State& s) {
    statistics_loop<with_fnmatch>(s, "statistics-loop fnmatch");
}

BENCHMARK(BM_PathsKnown_Matcher)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PathsKnown_fnmatch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StatisticsLoop_Matcher)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StatisticsLoop_fnmatch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LineOuter_Matcher)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    std::printf("%lld synthetic tree lines, %zu bytes\n", static_cast<long long>(kLines),
                lines().block.size());
    return bench_match::run(argc, argv, [](const bench_match::Results& r) {
        const double work = static_cast<double>(kPopular.size()) * kLines;
        auto line = [&](const char* what, const char* run, const char* rival_run) {
            const double rate = bench_match::figure(r, run, "items_per_second");
            if (rate <= 0) return;
            std::printf("%-44s %6.1f M line-patterns/s, 40 x %lld in %.3f s", what, rate / 1e6,
                        static_cast<long long>(kLines), work / rate);
            const double rival =
                rival_run ? bench_match::figure(r, rival_run, "items_per_second") : 0;
            if (rival > 0) {
                std::printf("; fnmatch(FNM_CASEFOLD) %.3f s, %.1fx slower", work / rival,
                            rate / rival);
            }
            std::printf("\n");
        };
        line("matcher, paths known (target: under 1 s):", "BM_PathsKnown_Matcher",
             "BM_PathsKnown_fnmatch");
        line("statistics loop, ':' found per match:", "BM_StatisticsLoop_Matcher",
             "BM_StatisticsLoop_fnmatch");
        line("line-outer loop, ':' found per line:", "BM_LineOuter_Matcher", nullptr);
        for (const auto& [name, found] : g_found) {
            if (found != g_found.begin()->second) {
                std::printf("MISMATCH: %s counted %lld matches, %s %lld\n", name.c_str(),
                            static_cast<long long>(found), g_found.begin()->first.c_str(),
                            static_cast<long long>(g_found.begin()->second));
            }
        }
    });
}
