// bench_sort [--runs N] [--entries N] [--seed S] [--dir DIRECTORY]
//
// The F2 sort (by size) of one directory of 1,000,000 entries, best of N rounds (default 5):
//   * the whole command (sort_by_column: status texts, records, order, take-apart, view
//     reset) on a console that neither presents nor sleeps, so without the half-second
//     pause of the busy status;
//   * the sort stage alone: ordering the built records (order_records);
//   * LC_ALL=C sort -S 2G --parallel=1 of the same records as text lines, in the same run;
//   * the reference QUICKSORT_GRANULARITY on the same records once, checked byte for byte
//     against the order.
// Targets: sort stage <= 0.5 x sort, whole command <= 1.0 x sort. Memory: the sort's scratch
// beside its records, and the resident memory before, at the peak of and after the command.
//
// The directory is synthetic unless --dir names a real one: 289-byte listing records as the
// listing writes them, with names in the manner of make-tree (words, numbers, common
// extensions, blanks, non-ASCII UTF-8, " (2)" for repeats), sizes mostly below 64 KiB with a
// few up to 8 GiB, times 2010-2024 and one entry in thirty a directory. The program's own
// list build turns them into the columns and lines.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/cmd_sort.h"
#include "bench/common/measure.h"
#include "console/console.h"
#include "console/null_backend.h"
#include "console/system.h"
#include "list/build.h"
#include "list/sort.h"
#include "list/sort_reference.h"
#include "scan/reference.h"
#include "scan/scan.h"
#include "scan/stamp.h"
#include "screen/list_window.h"
#include "state/state.h"

namespace {

using bench::best_of;
using bench::now;
using bench::quoted;
using bench::resident_bytes;
using bench::shell;

using brimlow::State;

// The highest resident size seen while it lives (sampled every half millisecond).
class PeakResident {
  public:
    PeakResident()
        : peak_(resident_bytes()), sampler_([this] {
              while (!stop_) {
                  peak_ = std::max<int64_t>(peak_, resident_bytes());
                  std::this_thread::sleep_for(std::chrono::microseconds(500));
              }
          }) {}
    int64_t stop() {
        stop_ = true;
        sampler_.join();
        return std::max<int64_t>(peak_, resident_bytes());
    }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> peak_;
    std::thread sampler_;
};

// ---- the synthetic directory ----

const char* const kWords[] = {"report", "notes", "draft", "final",  "summary", "invoice",
                              "budget", "plan",  "photo", "scan",   "track",   "song",
                              "intro",  "main",  "util",  "parser", "config",  "index",
                              "style",  "data",  "test",  "backup", "readme",  "letter",
                              "table",  "chart", "todo",  "log",    "results", "minutes"};
const char* const kDirWords[] = {"src",    "include", "lib",       "docs",    "assets",
                                 "images", "photos",  "music",     "archive", "projects",
                                 "build",  "tests",   "data",      "backup",  "misc",
                                 "old",    "reports", "downloads", "web"};
const char* const kNonAscii[] = {"r\xC3\xA9sum\xC3\xA9",
                                 "na\xC3\xAFve",
                                 "\xC3\x9C"
                                 "bersicht",
                                 "cr\xC3\xA8me br\xC3\xBBl\xC3\xA9\x65",
                                 "Stra\xC3\x9F\x65",
                                 "caf\xC3\xA9",
                                 "K\xC3\xB8"
                                 "benhavn",
                                 "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"};
const char* const kExts[] = {".txt", ".pdf", ".png", ".jpg", ".c",    ".h",
                             ".cpp", ".zip", ".gz",  ".mp3", ".html", ".json"};
const int kExtWeights[] = {14, 8, 8, 14, 10, 8, 8, 3, 3, 6, 8, 10};

template <size_t N>
const char* pick(std::mt19937_64& rng, const char* const (&list)[N]) {
    return list[rng() % N];
}

// Fills `block` with `entries` listing records ("." and ".." first); returns the count.
int64_t synthesise(char* block, int64_t entries, uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::discrete_distribution<int> ext(std::begin(kExtWeights), std::end(kExtWeights));
    std::unordered_set<std::string> used;
    std::unordered_map<std::string, int> repeats;
    used.reserve(static_cast<size_t>(entries) * 2);
    scan::load_local_zone();
    const int64_t t_min = 1262304000, t_max = 1735689599;  // 2010 .. 2024
    for (int64_t k = 0; k < entries; ++k) {
        char* r = block + k * scan::DIR_RECORD_BYTES;
        std::memset(r, 0, scan::DIR_RECORD_BYTES);
        const bool dir = k < 2 || rng() % 30 == 0;
        std::string name;
        if (k < 2) {
            name = k == 0 ? "." : "..";
        } else if (dir) {
            name = std::string(pick(rng, kDirWords)) +
                   (rng() % 2 ? "_" + std::to_string(rng() % 500) : "");
        } else {
            const int pattern = static_cast<int>(rng() % 10);
            if (pattern < 6)
                name = std::string(pick(rng, kWords)) + "_" + std::to_string(rng() % 10000);
            else if (pattern < 8)
                name = std::string(pick(rng, kWords)) + " " + pick(rng, kWords);
            else if (pattern < 9)
                name = std::string(pick(rng, kNonAscii)) + " " + std::to_string(rng() % 100);
            else
                name = "IMG_" + std::to_string(1000 + rng() % 9000);
            name += kExts[ext(rng)];
        }
        // A repeated name gets " (2)", " (3)", ... before its extension, counting on from
        // the last number it got.
        std::string unique = name;
        for (int& i = repeats[name]; !used.insert(unique).second;) {
            i = std::max(i, 1) + 1;
            const size_t dot = name.rfind('.');
            unique = dot == std::string::npos || dot == 0 || dir
                         ? name + " (" + std::to_string(i) + ")"
                         : name.substr(0, dot) + " (" + std::to_string(i) + ")" + name.substr(dot);
        }
        int64_t size = 4096;
        if (!dir) {
            const uint64_t roll = rng() % 100;
            size = static_cast<int64_t>(roll < 90   ? rng() % 65536
                                        : roll < 99 ? rng() % (16u << 20)
                                                    : rng() % (8ull << 30));
        }
        r[scan::DIR_RECORD_KIND] = dir ? 1 : 2;
        std::memcpy(r + scan::DIR_RECORD_SIZE, &size, sizeof size);
        scan::format_stamp(
            t_min + static_cast<int64_t>(rng() % static_cast<uint64_t>(t_max - t_min)),
            r + scan::DIR_RECORD_STAMP);
        std::memcpy(r + scan::DIR_RECORD_NAME, unique.data(), std::min<size_t>(unique.size(), 255));
    }
    return entries;
}

void verdict(const char* what, double value, double limit, const char* unit) {
    std::printf("%-52s %8.3f%s (target <= %.3f%s)  %s\n", what, value, unit, limit, unit,
                value <= limit ? "MET" : "MISSED");
}

double mb(double bytes) {
    return bytes / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    int64_t entries = 1000000;
    uint64_t seed = 1;
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--entries" && i + 1 < argc)
            entries = std::max(2ll, std::atoll(argv[++i]));
        else if (a == "--seed" && i + 1 < argc)
            seed = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--dir" && i + 1 < argc)
            dir = argv[++i];
        else {
            std::fprintf(
                stderr,
                "usage: bench_sort [--runs N] [--entries N] [--seed S] [--dir DIRECTORY]\n");
            return 2;
        }
    }

    // The listing: synthetic, or a real directory listed as the program lists it.
    State s;
    const int64_t capacity =
        dir.empty() ? (entries + 1) * scan::DIR_RECORD_BYTES : int64_t{5} << 30;
    s.MHANDLEXMM = brimlow::Block{console::MemNew(capacity), capacity};
    if (dir.empty()) {
        s.ENTRIES = synthesise(s.MHANDLEXMM.data, entries, seed);
        s.PATHTOENGAGE = "/synthetic/";
    } else {
        s.PATHTOENGAGE = dir + "/";
        MINGW_OpenReadCloseDIR(dir.c_str(), s.ENTRIES, s.MHANDLEXMM.data, capacity,
                               s.POOLTOHOUSEPATHS_REALSIZE);
    }
    brimlow::build_directory_columns(s);
    brimlow::build_directory_lines(s);
    const int64_t n = s.POSIX_FILEDIRCOUNT;
    std::printf("%s: %lld entries, best of %d rounds\n",
                dir.empty() ? "synthetic directory" : dir.c_str(), static_cast<long long>(n), runs);

    // A console that draws into memory and neither presents nor sleeps.
    console::NullBackend backend;
    console::Console con(backend);
    con.NewScreen(186, 49);
    s.XDIMCOL = 186;
    s.YDIMROW = 48;
    brimlow::size_window_rows(s);
    s.FILECOUNT = s.FILECOUNT_DIR;
    const State unsorted = s;
    auto restore = [&] {
        s.FILEARRAY = unsorted.FILEARRAY;
        s.FILETY = unsorted.FILETY;
        s.FILESI = unsorted.FILESI;
        s.FILETM = unsorted.FILETM;
        s.FILENA = unsorted.FILENA;
        s.ISF2RELEASED_FLAG = 1;
    };

    // The F2 records built once, for the stage timings and as sort(1)'s lines (without NULs).
    brimlow::SortWorkspace ws(n);
    for (int64_t k = 0; k < n; ++k) brimlow::build_sort_record(s, 2, k, ws);
    const std::vector<brimlow::SortSlot> first_words(ws.order(), ws.order() + n);
    const std::string lines_file = "/tmp/bench_sort_lines." + std::to_string(getpid());
    {
        std::ofstream out(lines_file, std::ios::binary);
        std::string line;
        for (int64_t k = 0; k < n; ++k) {
            line.assign(ws.slot(k), brimlow::SORT_RECORD_BYTES - 1);
            line += '\n';
            out << line;
        }
    }
    shell("cat " + lines_file + " > /dev/null");  // in the page cache

    // Rounds: each times sort(1), the command and its stages once, so that all of them see the
    // same load from whatever else runs on the machine; the best of each is kept.
    double tool = 1e300, command = 1e300, build = 1e300, stage = 1e300, take_apart = 1e300;
    std::vector<std::string> sorted_lines;
    for (int round = 0; round < runs; ++round) {
        tool = std::min(
            tool,
            best_of(
                1, [] {},
                [&] { shell("LC_ALL=C sort -S 2G --parallel=1 " + lines_file + " > /dev/null"); }));
        command = std::min(
            command, best_of(1, restore, [&] { brimlow::step_column_sorts_command(s, con); }));
        if (round == 0) sorted_lines.assign(s.FILEARRAY.begin(), s.FILEARRAY.begin() + n);
        build = std::min(build, best_of(
                                    1, [] {},
                                    [&] {
                                        brimlow::SortWorkspace fresh(n);
                                        for (int64_t k = 0; k < n; ++k)
                                            brimlow::build_sort_record(s, 2, k, fresh);
                                    }));
        stage = std::min(
            stage, best_of(
                       1, [&] { std::copy(first_words.begin(), first_words.end(), ws.order()); },
                       [&] {
                           brimlow::order_records(ws.records(), n, brimlow::SORT_SLOT_BYTES,
                                                  ws.order(), ws.scratch(), true);
                       }));
        take_apart = std::min(take_apart,
                              best_of(1, restore, [&] { brimlow::write_back_sorted(s, 2, ws); }));
    }
    std::remove(lines_file.c_str());
    const bool same_lines =
        std::equal(sorted_lines.begin(), sorted_lines.end(), s.FILEARRAY.begin());

    // One more command watched for its resident memory.
    restore();
    int64_t line_growth = 0;
    for (int64_t k = 0; k < n; ++k)
        line_growth += brimlow::SORT_RECORD_BYTES - static_cast<int64_t>(s.FILEARRAY[k].size());
    const int64_t before = resident_bytes();
    PeakResident sampler;
    brimlow::step_column_sorts_command(s, con);
    const int64_t peak = sampler.stop(), after = resident_bytes();

    // The reference quicksort on a copy of the records, once; its bytes against the order's.
    std::vector<char> reference(ws.records(), ws.records() + ws.record_bytes());
    const double t0 = now();
    brimlow::QUICKSORT_GRANULARITY(reference.data(), n,
                                   static_cast<int16_t>(brimlow::SORT_SLOT_BYTES));
    const double quicksort = now() - t0;
    bool same_bytes = true;
    for (int64_t k = 0; k < n && same_bytes; ++k)
        same_bytes = std::memcmp(reference.data() + k * brimlow::SORT_SLOT_BYTES,
                                 ws.slot(static_cast<int64_t>(ws.order()[k].index)),
                                 brimlow::SORT_SLOT_BYTES) == 0;
    reference = {};

    std::printf("\n%-52s %8.3f s\n", "LC_ALL=C sort -S 2G --parallel=1 (same lines)", tool);
    std::printf("%-52s %8.3f s\n", "whole F2 command (no busy pause)", command);
    std::printf("%-52s %8.3f s\n", "  record build (fresh memory)", build);
    std::printf("%-52s %8.3f s\n", "  sort stage (order_records)", stage);
    std::printf("%-52s %8.3f s\n", "  take-apart into the lines and columns", take_apart);
    std::printf("%-52s %8.3f s  (same bytes as the order: %s)\n", "reference QUICKSORT_GRANULARITY",
                quicksort, same_bytes ? "yes" : "NO");
    std::printf("%-52s %s\n", "command's lines equal the staged take-apart's",
                same_lines ? "yes" : "NO");
    const double records = static_cast<double>(n) * brimlow::SORT_RECORD_BYTES;
    const double scratch = static_cast<double>(ws.order_bytes()) + 2.0 * static_cast<double>(n);
    std::printf("\nrecords %.1f MB; beside them: name lengths and the two order arrays %.1f MB\n",
                mb(records), mb(scratch));
    std::printf("resident: before the command %.1f MB, peak %.1f MB, after %.1f MB\n", mb(before),
                mb(peak), mb(after));
    std::printf("  (the list lines grew to their 315-byte form by %.1f MB of text)\n\n",
                mb(static_cast<double>(line_growth)));
    verdict("sort stage / sort", stage / tool, 0.5, "x");
    verdict("whole command / sort", command / tool, 1.0, "x");
    verdict("scratch beside the records / records", scratch / records, 1.0, "x");
    return same_bytes && same_lines ? 0 : 1;
}
