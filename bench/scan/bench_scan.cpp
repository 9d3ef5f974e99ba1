// bench_scan [--runs N] [--cold] TREE [BIGDIR]
//
// Walks TREE (made by make-tree; the cache is warmed first) with each walk on the calling
// thread alone and on the helper threads (one per CPU of the process's affinity), each the
// best of N runs (default 3), and lists every directory of it both ways. In the same run, the
// same tree read by
//   find TREE > /dev/null
//   find TREE -printf '%s %TY-%Tm-%Td %TT %p\n' > /dev/null
//   du -s --apparent-size TREE, ncdu -q -o /dev/null TREE, gdu -n -p -s TREE
// and the ratios the scans are held to:
//   counting walk (its echo going to a pipe that is read and thrown away) <= 1.0 x find TREE
//   file walk on one thread <= 0.5 x the find -printf walk
//   each walk on the helpers <= 0.6 x the same walk on one thread
//   resident memory after the walks and the tree list build
//     <= 1.3 x the bytes of the tree lines + 32 MB + the 64 MB the helpers may read ahead
// With BIGDIR (one directory of very many entries), its listing both ways, best of N.
// Also printed: the peak resident memory, the set of entered directories a one-thread walk
// holds (rebuilt from the directory walk's lines), and the start-up walks of /sys.
//
// With --cold, the page cache is dropped (sync; echo 3 > /proc/sys/vm/drop_caches, as root)
// before every run of du, the one-thread file walk, the file walk on the helpers and start-up's
// count and file walk, and those are printed instead; no target, since a virtual disk is noisy.
//
// The blocks are reserved as the program reserves its pool (lazily, MemNew), 5 GB each.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/measure.h"
#include "console/system.h"
#include "list/build.h"
#include "scan/entered_set.h"
#include "scan/parallel.h"
#include "scan/reference.h"
#include "scan/scan.h"
#include "scan/workers.h"
#include "state/state.h"

namespace {

using bench::best_of;
using bench::drop_caches;
using bench::installed;
using bench::now;
using bench::quoted;
using bench::shell;

constexpr int64_t kBlockBytes = int64_t{5} << 30;
constexpr double kReadAheadMb = 64 * 1.048576;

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
    std::printf("%-44s %8.3f s  %12.0f entries/s", what, seconds,
                static_cast<double>(entries) / seconds);
    if (made >= 0) std::printf("  (%lld made)", static_cast<long long>(made));
    std::printf("\n");
}

void verdict(const char* what, double value, double limit, const char* unit) {
    std::printf("%-58s %8.3f%s (target <= %.3f%s)  %s\n", what, value, unit, limit, unit,
                value <= limit ? "MET" : "MISSED");
}


struct Walks {
    brimlow::State& s;
    std::string tree;
    scan::Workers& helpers;

    void counting_one() {
        StdoutToPipe pipe;
        s.ENTRIES = s.FLD = s.FLS = 0;
        treedumpMORE(tree.c_str(), 0, 0, s.ENTRIES, s.FLD, s.FLS);
    }
    void counting_parallel() {
        StdoutToPipe pipe;
        scan::TreeCounts c;
        scan::count_walk(helpers, tree.c_str(), c);
        s.ENTRIES = c.entries;
    }
    void files_one() {
        s.ENTRIES = s.TREEBLOCK_USED = 0;
        treedumpPOOL(tree.c_str(), 0, 0, s.ENTRIES, s.TREEBLOCK.data, s.TREEBLOCK.capacity,
                     s.TREEBLOCK_USED);
    }
    void files_parallel() {
        s.ENTRIES = s.TREEBLOCK_USED = 0;
        scan::file_walk(helpers, tree.c_str(), s.ENTRIES, s.TREEBLOCK.data, s.TREEBLOCK.capacity,
                        s.TREEBLOCK_USED);
    }
    void directories_one() {
        s.ENTRIES = s.TREEBLOCK_USED = 0;
        treedumpPOOL_DIRonly(tree.c_str(), 0, 0, s.ENTRIES, s.TREEBLOCK.data,
                             s.TREEBLOCK.capacity, s.TREEBLOCK_USED);
    }
    void directories_parallel() {
        s.ENTRIES = s.TREEBLOCK_USED = 0;
        scan::directory_walk(helpers, tree.c_str(), s.ENTRIES, s.TREEBLOCK.data,
                             s.TREEBLOCK.capacity, s.TREEBLOCK_USED);
    }
    // Start-up's two walks: one after the other on one thread, or from one read on the helpers.
    void start_up_one() {
        counting_one();
        files_one();
    }
    void start_up_parallel() {
        StdoutToPipe pipe;
        scan::TreeCounts c;
        s.ENTRIES = s.TREEBLOCK_USED = 0;
        scan::count_and_file_walk(helpers, tree.c_str(), c, s.ENTRIES, s.TREEBLOCK.data,
                                  s.TREEBLOCK.capacity, s.TREEBLOCK_USED);
    }
};

// Every directory of the tree listed and built as entering it does: ChangeDir, list, both
// halves of the build. Only the listing and the build are timed.
double list_every_folder(brimlow::State& s, const std::vector<std::string>& folders, int runs,
                         scan::Workers* helpers, int64_t& listed) {
    double best = 1e300;
    for (int r = 0; r < runs; ++r) {
        double spent = 0;
        listed = 0;
        for (const std::string& folder : folders) {
            if (chdir(folder.c_str()) != 0) continue;
            const double t0 = now();
            s.PATHTOENGAGE = folder;
            s.ENTRIES = s.POOLTOHOUSEPATHS_REALSIZE = 0;
            if (helpers != nullptr)
                scan::list_directory(*helpers, s.PATHTOENGAGE.c_str(), s.ENTRIES,
                                     s.MHANDLEXMM.data, s.MHANDLEXMM.capacity,
                                     s.POOLTOHOUSEPATHS_REALSIZE);
            else
                MINGW_OpenReadCloseDIR(s.PATHTOENGAGE.c_str(), s.ENTRIES, s.MHANDLEXMM.data,
                                       s.MHANDLEXMM.capacity, s.POOLTOHOUSEPATHS_REALSIZE);
            brimlow::build_directory_columns(s);
            brimlow::build_directory_lines(s);
            spent += now() - t0;
            listed += s.POSIX_FILEDIRCOUNT;
        }
        best = std::min(best, spent);
    }
    return best;
}

void cold_runs(Walks& w, int runs) {
    std::printf("\ncold cache (page cache dropped before every run), best and worst of %d:\n",
                runs);
    if (!drop_caches()) {
        std::printf("  skipped: the page cache cannot be dropped here (needs root)\n");
        return;
    }
    auto cold = [&](const char* what, const std::function<void()>& work) {
        double best = 1e300, worst = 0;
        for (int r = 0; r < runs; ++r) {
            drop_caches();
            const double t0 = now();
            work();
            const double t = now() - t0;
            best = std::min(best, t);
            worst = std::max(worst, t);
        }
        std::printf("  %-44s %8.3f s  (worst %.3f s)\n", what, best, worst);
        return best;
    };
    const double du =
        cold("du -s --apparent-size", [&] { shell("du -s --apparent-size " + quoted(w.tree) + " > /dev/null"); });
    const double one = cold("file walk, one thread", [&] { w.files_one(); });
    const double par = cold("file walk, helpers", [&] { w.files_parallel(); });
    const double start = cold("start-up's count and file walk, helpers", [&] { w.start_up_parallel(); });
    std::printf("  file walk on the helpers / one thread: %.2fx; start-up's walks / du: %.2fx; "
                "file walk on one thread / du: %.2fx\n",
                par / one, start / du, one / du);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    bool cold = false;
    std::string tree, big;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--cold") == 0) {
            cold = true;
        } else if (tree.empty()) {
            tree = argv[i];
        } else {
            big = argv[i];
        }
    }
    if (tree.empty()) {
        std::fprintf(stderr, "usage: bench_scan [--runs N] [--cold] TREE [BIGDIR]\n");
        return 2;
    }
    while (tree.size() > 1 && tree.back() == '/') tree.pop_back();

    brimlow::State s;
    s.POOLTOHOUSEPATHS_MAXSIZE = kBlockBytes;
    s.MHANDLEXMM = brimlow::Block{console::MemNew(kBlockBytes), kBlockBytes};
    s.TREEBLOCK = brimlow::Block{console::MemNew(kBlockBytes), kBlockBytes};
    scan::Workers& helpers = scan::Workers::for_this_process();
    Walks w{s, tree, helpers};

    std::printf("tree %s, %d helper threads (the CPUs of this process), ", tree.c_str(),
                helpers.size());
    if (cold) {
        std::printf("cold cache\n");
        cold_runs(w, runs);
        return 0;
    }
    std::printf("best of %d runs, warm cache\n", runs);
    shell("find " + quoted(tree) + " > /dev/null");  // warms the cache

    const double find_plain =
        best_of(runs, [&] { shell("find " + quoted(tree) + " > /dev/null"); });
    const double find_printf = best_of(runs, [&] {
        shell("find " + quoted(tree) + " -printf '%s %TY-%Tm-%Td %TT %p\\n' > /dev/null");
    });
    auto tool = [&](const char* name, const std::string& command) {
        return installed(name) ? best_of(runs, [&] { shell(command + " > /dev/null 2>&1"); }) : -1;
    };
    const double du = tool("du", "du -s --apparent-size " + quoted(tree));
    const double ncdu = tool("ncdu", "ncdu -q -o /dev/null " + quoted(tree));
    const double gdu = tool("gdu", "gdu -n -p -s " + quoted(tree));

    const double counting = best_of(runs, [&] { w.counting_one(); });
    const int64_t counted = s.ENTRIES;
    const int64_t fld = s.FLD, fls = s.FLS;
    const double counting_par = best_of(runs, [&] { w.counting_parallel(); });

    const double files = best_of(runs, [&] { w.files_one(); });
    const double files_par = best_of(runs, [&] { w.files_parallel(); });
    const int64_t file_lines = s.ENTRIES;
    const double tree_build = best_of(runs, [&] { brimlow::build_tree_list(s); });
    const int64_t line_bytes = s.TREEBLOCK_USED;
    const int64_t resident = status_bytes("VmRSS:");

    const double start_up_one = best_of(runs, [&] { w.start_up_one(); });
    const double start_up_par = best_of(runs, [&] { w.start_up_parallel(); });

    const double directories = best_of(runs, [&] { w.directories_one(); });
    const double directories_par = best_of(runs, [&] { w.directories_parallel(); });
    const int64_t directory_lines = s.ENTRIES;
    const scan::EnteredSet entered = entered_set_of(s.TREEBLOCK.data, s.TREEBLOCK_USED);

    brimlow::build_tree_list(s);
    std::vector<std::string> folders;
    for (int64_t k = 1; k <= s.FILECOUNT_TREE; ++k) {
        const std::string_view line = brimlow::tree_line(s, k);
        folders.emplace_back(line.substr(0, line.size() - 1));  // without its NUL
    }
    int64_t listed = 0;
    const double listing = list_every_folder(s, folders, runs, nullptr, listed);
    const double listing_par = list_every_folder(s, folders, runs, &helpers, listed);

    double big_one = 0, big_par = 0;
    int64_t big_entries = 0;
    if (!big.empty()) {
        auto list_big = [&](scan::Workers* h) {
            s.ENTRIES = s.POOLTOHOUSEPATHS_REALSIZE = 0;
            if (h != nullptr)
                scan::list_directory(*h, big.c_str(), s.ENTRIES, s.MHANDLEXMM.data,
                                     s.MHANDLEXMM.capacity, s.POOLTOHOUSEPATHS_REALSIZE);
            else
                MINGW_OpenReadCloseDIR(big.c_str(), s.ENTRIES, s.MHANDLEXMM.data,
                                       s.MHANDLEXMM.capacity, s.POOLTOHOUSEPATHS_REALSIZE);
            big_entries = s.ENTRIES;
        };
        list_big(nullptr);  // warms the cache
        big_one = best_of(runs, [&] { list_big(nullptr); });
        big_par = best_of(runs, [&] { list_big(&helpers); });
    }

    // The system's own lattice of links: start-up's walks of /sys (its lines are thrown away).
    Walks sys{s, "/sys", helpers};
    const double sys_one = best_of(runs, [&] { sys.start_up_one(); });
    const double sys_par = best_of(runs, [&] { sys.start_up_parallel(); });

    std::printf("\n");
    report("find TREE > /dev/null", find_plain, counted);
    report("find TREE -printf ... > /dev/null", find_printf, counted);
    if (du >= 0) report("du -s --apparent-size TREE", du, counted);
    if (ncdu >= 0) report("ncdu -q -o /dev/null TREE", ncdu, counted);
    if (gdu >= 0) report("gdu -n -p -s TREE", gdu, counted);
    report("counting walk (echo to a pipe), one thread", counting, counted);
    report("counting walk (echo to a pipe), helpers", counting_par, counted);
    report("file walk, one thread", files, counted, file_lines);
    report("file walk, helpers", files_par, counted, file_lines);
    report("directory walk, one thread", directories, counted, directory_lines);
    report("directory walk, helpers", directories_par, counted, directory_lines);
    report("start-up's count, then file walk, one thread", start_up_one, counted, file_lines);
    report("start-up's count and file walk, helpers", start_up_par, counted, file_lines);
    report("directory list build, every folder, one thread", listing, listed, listed);
    report("directory list build, every folder, helpers", listing_par, listed, listed);
    report("tree list build", tree_build, file_lines, file_lines);
    if (!big.empty()) {
        report("listing of BIGDIR, one thread", big_one, big_entries, big_entries);
        report("listing of BIGDIR, helpers", big_par, big_entries, big_entries);
    }
    std::printf("start-up's walks of /sys: one thread %.3f s, helpers %.3f s\n", sys_one, sys_par);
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

    verdict("counting walk, one thread / find TREE", counting / find_plain, 1.0, "x");
    verdict("file walk, one thread / find -printf", files / find_printf, 0.5, "x");
    verdict("counting walk, helpers / one thread", counting_par / counting, 0.6, "x");
    verdict("file walk, helpers / one thread", files_par / files, 0.6, "x");
    verdict("directory walk, helpers / one thread", directories_par / directories, 0.6, "x");
    verdict("start-up's walks, helpers / one thread", start_up_par / start_up_one, 0.6, "x");
    if (!big.empty()) verdict("listing of BIGDIR, helpers / one thread", big_par / big_one, 0.6, "x");
    if (du >= 0) verdict("start-up's walks, helpers / du", start_up_par / du, 0.7, "x");
    verdict("resident memory (MB) vs 1.3 x tree lines + 32 MB + read-ahead",
            static_cast<double>(resident) / 1e6,
            (1.3 * static_cast<double>(line_bytes) + 32e6) / 1e6 + kReadAheadMb, " MB");
    return 0;
}
