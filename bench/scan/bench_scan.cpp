// bench_scan [--runs N] TREE
//
// Walks TREE (made by make-tree; the cache is warmed first) with the three walks and lists
// every directory of it with the directory list build, each the best of N runs (default 3),
// and prints entries per second. In the same run, the same tree walked by
//   find TREE > /dev/null
//   find TREE -printf '%s %TY-%Tm-%Td %TT %p\n' > /dev/null
// and the ratios the scans are held to:
//   counting walk (its echo going to a pipe that is read and thrown away) <= 1.0 x find TREE
//   file walk <= 0.5 x the find -printf walk
//   resident memory after the counting walk, the file walk and the tree list build
//     <= 1.3 x the bytes of the tree lines + 32 MB
// Also printed: the peak resident memory, and the size of the set of entered directories
// that each walk holds while it runs (rebuilt here from the directory walk's lines, which
// name exactly the directories a walk enters).
// The blocks are reserved as the program reserves its pool (lazily, MemNew), 5 GB each.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/state.h"
#include "bench/common/measure.h"
#include "console/system.h"
#include "list/build.h"
#include "scan/entered_set.h"
#include "scan/scan.h"

namespace {

using bench::best_of;
using bench::now;
using bench::quoted;
using bench::resident_bytes;
using bench::shell;

constexpr int64_t kBlockBytes = int64_t{5} << 30;

// A "Vm...:" figure of /proc/self/status in bytes: VmRSS (resident now) or VmHWM (peak).
int64_t status_bytes(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(key);
    while (std::getline(status, line))
        if (line.compare(0, length, key) == 0) return std::atoll(line.c_str() + length) * 1024;
    return 0;
}

// The set a walk builds over the directories the directory walk stored ("path/" lines).
scan::EnteredSet entered_set_of(const char* lines, int64_t used) {
    scan::EnteredSet set;
    for (int64_t at = 0; at < used;) {
        const char* line = lines + at;
        const size_t length = std::strlen(line);
        struct stat st;
        if (stat(line, &st) == 0)
            set.insert(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino));
        at += static_cast<int64_t>(length) + 1;
    }
    return set;
}

// Standard output sent into a pipe whose other end a thread reads and throws away, for the
// duration of the object.
class StdoutToPipe {
  public:
    StdoutToPipe() {
        std::fflush(stdout);
        int fds[2];
        if (pipe(fds) != 0) std::exit(1);
        saved_ = dup(STDOUT_FILENO);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[1]);
        reader_ = std::thread([fd = fds[0]] {
            std::vector<char> sink(1 << 16);
            while (read(fd, sink.data(), sink.size()) > 0) {
            }
            close(fd);
        });
    }
    ~StdoutToPipe() {
        dup2(saved_, STDOUT_FILENO);  // closes the pipe's last write end: the reader ends
        close(saved_);
        reader_.join();
    }

  private:
    int saved_ = -1;
    std::thread reader_;
};

// `entries`: the entries of the tree the work went through; `made`: lines or records made.
void report(const char* what, double seconds, int64_t entries, int64_t made = -1) {
    std::printf("%-36s %8.3f s  %12.0f entries/s", what, seconds,
                static_cast<double>(entries) / seconds);
    if (made >= 0) std::printf("  (%lld made)", static_cast<long long>(made));
    std::printf("\n");
}

void verdict(const char* what, double value, double limit, const char* unit) {
    std::printf("%-58s %8.3f%s (target <= %.3f%s)  %s\n", what, value, unit, limit, unit,
                value <= limit ? "MET" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    std::string tree;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            tree = argv[i];
        }
    }
    if (tree.empty()) {
        std::fprintf(stderr, "usage: bench_scan [--runs N] TREE\n");
        return 2;
    }
    while (tree.size() > 1 && tree.back() == '/') tree.pop_back();

    brimlow::State s;
    s.POOLTOHOUSEPATHS_MAXSIZE = kBlockBytes;
    s.MHANDLEXMM = brimlow::Block{console::MemNew(kBlockBytes), kBlockBytes};
    s.TREEBLOCK = brimlow::Block{console::MemNew(kBlockBytes), kBlockBytes};

    std::printf("tree %s, best of %d runs, warm cache\n", tree.c_str(), runs);
    shell("find " + quoted(tree) + " > /dev/null");  // warms the cache

    const double find_plain =
        best_of(runs, [&] { shell("find " + quoted(tree) + " > /dev/null"); });
    const double find_printf = best_of(runs, [&] {
        shell("find " + quoted(tree) + " -printf '%s %TY-%Tm-%Td %TT %p\\n' > /dev/null");
    });

    const double counting = best_of(runs, [&] {
        StdoutToPipe pipe;
        s.ENTRIES = s.FLD = s.FLS = 0;
        treedumpMORE(tree.c_str(), 0, 0, s.ENTRIES, s.FLD, s.FLS);
    });
    const int64_t counted = s.ENTRIES;
    const int64_t fld = s.FLD, fls = s.FLS;

    const double files = best_of(runs, [&] {
        s.ENTRIES = s.TREEBLOCK_USED = 0;
        treedumpPOOL(tree.c_str(), 0, 0, s.ENTRIES, s.TREEBLOCK.data, s.TREEBLOCK.capacity,
                     s.TREEBLOCK_USED);
    });
    const int64_t file_lines = s.ENTRIES;
    const double tree_build = best_of(runs, [&] { brimlow::build_tree_list(s); });
    const int64_t line_bytes = s.TREEBLOCK_USED;
    const int64_t resident = status_bytes("VmRSS:");

    const double directories = best_of(runs, [&] {
        s.ENTRIES = s.TREEBLOCK_USED = 0;
        treedumpPOOL_DIRonly(tree.c_str(), 0, 0, s.ENTRIES, s.TREEBLOCK.data, s.TREEBLOCK.capacity,
                             s.TREEBLOCK_USED);
    });
    const int64_t directory_lines = s.ENTRIES;
    const scan::EnteredSet entered = entered_set_of(s.TREEBLOCK.data, s.TREEBLOCK_USED);

    // Every directory of the tree listed and built as entering it does: ChangeDir, list,
    // both halves of the build. Only the listing and the build are timed.
    brimlow::build_tree_list(s);
    std::vector<std::string> folders;
    for (int64_t k = 1; k <= s.FILECOUNT_TREE; ++k) {
        const std::string_view line = brimlow::tree_line(s, k);
        folders.emplace_back(line.substr(0, line.size() - 1));  // without its NUL
    }
    int64_t listed = 0;
    double listing = 1e300;
    for (int r = 0; r < runs; ++r) {
        double spent = 0;
        listed = 0;
        for (const std::string& folder : folders) {
            if (chdir(folder.c_str()) != 0) continue;
            const double t0 = now();
            s.PATHTOENGAGE = folder;
            s.ENTRIES = s.POOLTOHOUSEPATHS_REALSIZE = 0;
            MINGW_OpenReadCloseDIR(s.PATHTOENGAGE.c_str(), s.ENTRIES, s.MHANDLEXMM.data,
                                   s.MHANDLEXMM.capacity, s.POOLTOHOUSEPATHS_REALSIZE);
            brimlow::build_directory_columns(s);
            brimlow::build_directory_lines(s);
            spent += now() - t0;
            listed += s.POSIX_FILEDIRCOUNT;
        }
        listing = std::min(listing, spent);
    }

    std::printf("\n");
    report("find TREE > /dev/null", find_plain, counted);
    report("find TREE -printf ... > /dev/null", find_printf, counted);
    report("counting walk (echo to a pipe)", counting, counted);
    report("file walk", files, counted, file_lines);
    report("directory walk", directories, counted, directory_lines);
    report("directory list build (every folder)", listing, listed, listed);
    report("tree list build", tree_build, file_lines, file_lines);
    std::printf("counting walk: %lld entries, %lld directories, %lld others\n",
                static_cast<long long>(counted), static_cast<long long>(fld - 1),
                static_cast<long long>(fls));
    std::printf(
        "tree lines: %lld lines, %.1f MB; resident after the walks and the tree "
        "list build: %.1f MB\n",
        static_cast<long long>(file_lines), static_cast<double>(line_bytes) / 1e6,
        static_cast<double>(resident) / 1e6);
    std::printf("set of entered directories: %zu directories, %.2f MB (%.1f bytes each); "
                "peak resident: %.1f MB\n\n",
                entered.size(), static_cast<double>(entered.bytes()) / 1e6,
                static_cast<double>(entered.bytes()) / static_cast<double>(entered.size()),
                static_cast<double>(status_bytes("VmHWM:")) / 1e6);

    verdict("counting walk / find TREE", counting / find_plain, 1.0, "x");
    verdict("file walk / find -printf", files / find_printf, 0.5, "x");
    verdict("resident memory (MB) vs 1.3 x tree lines + 32 MB", static_cast<double>(resident) / 1e6,
            (1.3 * static_cast<double>(line_bytes) + 32e6) / 1e6, " MB");
    return 0;
}
