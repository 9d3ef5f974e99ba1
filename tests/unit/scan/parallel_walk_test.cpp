// The walks and the listing on helper threads against the one-thread routines, byte for byte:
// the echo and its order, every counter, each pool whole (with the guard behind it), on
// ordinary and hostile trees, with 1, 2, 8 and 16 helpers and with read-ahead limits small enough
// that the calling thread has to read and resolve much of the tree itself.
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "scan/parallel.h"
#include "scan/reference.h"
#include "scan/scan.h"
#include "scan/workers.h"
#include "tests/joined.h"
#include "tests/unit/scan/stop_at.h"
#include "tests/unit/scan/temp_tree.h"

namespace {

using scan_test::capture_stdout;
using scan_test::Pool;
using scan_test::StopAt;
using scan_test::TempTree;
using scan_test::text_from_child;
using scan_test::Zone;

// A storing scan's result: its return value, counters and the whole pool with its guard.
struct PoolRun {
    int32_t result = 0;
    int64_t entries = 0, used = 0;
    std::string bytes;
    std::string lines_fault;  // how the lines the walk gave differ from its pool's (walks only)
};

// How `lines` differs from the pool's first `used` bytes cut after each NUL; empty when not.
std::string lines_fault(const PoolRun& r, const std::vector<scan::LineRef>& lines) {
    std::vector<scan::LineRef> cut;
    int64_t start = 0;
    for (int64_t i = 0; i < r.used; ++i) {
        if (r.bytes[static_cast<size_t>(i)] != '\0') continue;
        cut.push_back({start, i + 1 - start});
        start = i + 1;
    }
    if (cut.size() != lines.size())
        return std::to_string(lines.size()) + " lines given, " + std::to_string(cut.size()) +
               " in the pool";
    for (size_t k = 0; k < cut.size(); ++k)
        if (cut[k].offset != lines[k].offset || cut[k].length != lines[k].length)
            return "line " + std::to_string(k) + " given at " + std::to_string(lines[k].offset) +
                   "+" + std::to_string(lines[k].length) + ", in the pool at " +
                   std::to_string(cut[k].offset) + "+" + std::to_string(cut[k].length);
    return {};
}

template <class Scan>
PoolRun pool_run(int64_t capacity, Scan&& scan) {
    PoolRun r;
    Pool pool(capacity);
    r.result = scan(pool.data(), pool.capacity(), r.entries, r.used);
    r.bytes.assign(pool.data(), static_cast<size_t>(capacity) + Pool::kGuard);
    return r;
}

// Everything the scans give for one walk path.
struct Outcome {
    std::string echo;
    int32_t count_result = 0;
    scan::TreeCounts counts;
    PoolRun files, dirs;
    std::string combined_echo;  // start-up's count and file walk from one read
    scan::TreeCounts combined_counts;
    PoolRun combined_files;
    PoolRun listing;
    scan::LeftOut left_out;  // what the four walks left out, summed (the walks on helpers only)
};

Outcome one_thread(const std::string& path, int64_t capacity) {
    Outcome o;
    scan::TreeCounts& c = o.counts;
    o.echo = capture_stdout(
        [&] { o.count_result = treedumpMORE(path.c_str(), 0, 0, c.entries, c.fld, c.fls); });
    o.files = pool_run(capacity, [&](char* p, int64_t cap, int64_t& e, int64_t& u) {
        return treedumpPOOL(path.c_str(), 0, 0, e, p, cap, u);
    });
    o.dirs = pool_run(capacity, [&](char* p, int64_t cap, int64_t& e, int64_t& u) {
        return treedumpPOOL_DIRonly(path.c_str(), 0, 0, e, p, cap, u);
    });
    // By definition, what the two walks give one after the other.
    o.combined_echo = o.echo;
    o.combined_counts = o.counts;
    o.combined_files = o.files;
    o.listing = pool_run(capacity, [&](char* p, int64_t cap, int64_t& e, int64_t& u) {
        return MINGW_OpenReadCloseDIR(path.c_str(), e, p, cap, u);
    });
    return o;
}

Outcome parallel(scan::Workers& w, const std::string& path, int64_t capacity,
                 const scan::ReadAhead& limits) {
    Outcome o;
    scan::LeftOut* left_out = &o.left_out;
    o.echo = capture_stdout([&] {
        o.count_result =
            scan::count_walk(w, path.c_str(), o.counts, limits, scan::unwatched(), left_out);
    });
    // Each walk also gives its lines, which must be what cutting its pool gives.
    std::vector<scan::LineRef> lines;
    o.files = pool_run(capacity, [&](char* p, int64_t cap, int64_t& e, int64_t& u) {
        return scan::file_walk(w, path.c_str(), e, p, cap, u, limits, scan::unwatched(), left_out,
                               &lines);
    });
    o.files.lines_fault = lines_fault(o.files, lines);
    o.dirs = pool_run(capacity, [&](char* p, int64_t cap, int64_t& e, int64_t& u) {
        return scan::directory_walk(w, path.c_str(), e, p, cap, u, limits, scan::unwatched(),
                                    left_out, &lines);
    });
    o.dirs.lines_fault = lines_fault(o.dirs, lines);
    o.combined_echo = capture_stdout([&] {
        o.combined_files = pool_run(capacity, [&](char* p, int64_t cap, int64_t& e, int64_t& u) {
            return scan::count_and_file_walk(w, path.c_str(), o.combined_counts, e, p, cap, u,
                                             limits, scan::unwatched(), left_out, &lines);
        });
    });
    o.combined_files.lines_fault = lines_fault(o.combined_files, lines);
    o.listing = pool_run(capacity, [&](char* p, int64_t cap, int64_t& e, int64_t& u) {
        return scan::list_directory(w, path.c_str(), e, p, cap, u, limits);
    });
    return o;
}

// Where two texts first differ, with a little of each around it.
std::string first_difference(const std::string& a, const std::string& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    const size_t from = i < 40 ? 0 : i - 40;
    return "at byte " + std::to_string(i) + " of " + std::to_string(a.size()) + "/" +
           std::to_string(b.size()) + ": [" + a.substr(from, 80) + "] vs [" + b.substr(from, 80) +
           "]";
}

void compare(std::string& out, const char* what, const PoolRun& a, const PoolRun& b) {
    if (a.result != b.result || a.entries != b.entries || a.used != b.used)
        out += std::string(what) + ": result/entries/used " + std::to_string(a.result) + "/" +
               std::to_string(a.entries) + "/" + std::to_string(a.used) + " vs " +
               std::to_string(b.result) + "/" + std::to_string(b.entries) + "/" +
               std::to_string(b.used) + "\n";
    if (a.bytes != b.bytes)
        out += std::string(what) + " pool " + first_difference(a.bytes, b.bytes) + "\n";
    for (const PoolRun* r : {&a, &b})
        if (!r->lines_fault.empty()) out += std::string(what) + " lines: " + r->lines_fault + "\n";
}

void compare(std::string& out, const char* what, const scan::TreeCounts& a,
             const scan::TreeCounts& b) {
    if (a.entries != b.entries || a.fld != b.fld || a.fls != b.fls)
        out += std::string(what) + ": entries/fld/fls " + std::to_string(a.entries) + "/" +
               std::to_string(a.fld) + "/" + std::to_string(a.fls) + " vs " +
               std::to_string(b.entries) + "/" + std::to_string(b.fld) + "/" +
               std::to_string(b.fls) + "\n";
}

// Empty when the two outcomes agree byte for byte.
std::string differences(const Outcome& a, const Outcome& b) {
    std::string out;
    if (a.echo != b.echo) out += "echo " + first_difference(a.echo, b.echo) + "\n";
    if (a.count_result != b.count_result) out += "counting walk result\n";
    compare(out, "counting walk", a.counts, b.counts);
    compare(out, "file walk", a.files, b.files);
    compare(out, "directory walk", a.dirs, b.dirs);
    if (a.combined_echo != b.combined_echo)
        out += "count-and-file echo " + first_difference(a.combined_echo, b.combined_echo) + "\n";
    compare(out, "count-and-file counts", a.combined_counts, b.combined_counts);
    compare(out, "count-and-file pool", a.combined_files, b.combined_files);
    compare(out, "listing", a.listing, b.listing);
    // Where a descriptor can be had, no directory is left out for want of one.
    if (a.left_out.no_descriptor != b.left_out.no_descriptor)
        out += "directories left out for want of a descriptor: " +
               std::to_string(a.left_out.no_descriptor) + " vs " +
               std::to_string(b.left_out.no_descriptor) + "\n";
    return out;
}

struct Config {
    int helpers;
    scan::ReadAhead limits;
    const char* name;
};

// Helper counts, and read-ahead limits that make the calling thread take over: one batch and
// one open directory ahead at most, or a few.
const Config kConfigs[] = {
    {1, {}, "1 helper"},
    {2, {}, "2 helpers"},
    {8, {}, "8 helpers"},
    {16, {}, "16 helpers"},
    {2, {1, 1}, "2 helpers, 1 byte and 1 directory ahead"},
    {8, {16384, 3}, "8 helpers, 16 KB and 3 directories ahead"},
};

// Helper counts alone.
const Config kHelperCounts[] = {kConfigs[0], kConfigs[1], kConfigs[2], kConfigs[3]};

// Every configuration against the one-thread scans of `path`; empty when all agree.
template <size_t N = std::size(kConfigs)>
std::string check_path(const std::string& path, int64_t capacity = 1 << 18,
                       const Config (&configs)[N] = kConfigs) {
    const Outcome expected = one_thread(path, capacity);
    std::string out;
    for (const Config& c : configs) {
        scan::Workers workers(c.helpers);
        const std::string d = differences(expected, parallel(workers, path, capacity, c.limits));
        if (!d.empty()) out += std::string("[") + c.name + "]\n" + d;
    }
    return out;
}

// check_path in a child process after `prepare` (which may drop rights or change mounts),
// so nothing of it stays with this process. "skip" when `prepare` failed.
std::string check_in_child(const std::string& path, const std::function<bool()>& prepare) {
    const auto out = text_from_child([&]() -> std::string {
        try {
            return prepare() ? check_path(path) : "skip";
        } catch (const std::exception& e) {
            return e.what();
        }
    });
    return out ? *out : "the child failed";
}

bool drop_to_nobody() {
    if (geteuid() != 0) return true;
    const gid_t nogroup = 65534;
    return setgroups(0, nullptr) == 0 && setresgid(nogroup, nogroup, nogroup) == 0 &&
           setresuid(65534, 65534, 65534) == 0;
}

// A reproducible tree: nested directories, files of many sizes and times, names with blanks
// and UTF-8, links to files and to directories (below, beside and above, so some lead into
// cycles), dangling links, FIFOs and empty directories.
void generate(TempTree& tree, unsigned seed, int items) {
    std::mt19937 rng(seed);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    const char* stems[] = {"report", "IMG 01", "café", "日本語", "x", "data.tar"};
    std::vector<std::string> dirs = {""}, files;
    auto under = [&](const std::string& dir, const std::string& name) {
        return dir.empty() ? name : dir + "/" + name;
    };
    for (int i = 0; i < items; ++i) {
        const std::string dir = dirs[pick(dirs.size())];
        const std::string name = std::string(stems[pick(6)]) + "_" + std::to_string(i);
        const unsigned r = rng() % 100;
        if (r < 10 && std::count(dir.begin(), dir.end(), '/') < 6) {
            tree.dir(under(dir, name));
            dirs.push_back(under(dir, name));
        } else if (r < 13) {
            tree.link(under(dir, name), tree.path(dirs[pick(dirs.size())]));
        } else if (r < 15 && !files.empty()) {
            tree.link(under(dir, name), tree.path(files[pick(files.size())]));
        } else if (r < 16) {
            tree.link(under(dir, name), "missing_" + name);
        } else if (r < 17) {
            tree.fifo(under(dir, name));
        } else {
            tree.file(under(dir, name), static_cast<int64_t>(rng() % 5000000),
                      1262304000 + static_cast<int64_t>(rng() % 470000000));
            files.push_back(under(dir, name));
        }
    }
}

class ParallelWalk : public ::testing::Test {
  protected:
    void SetUp() override { alarm(300); }
    void TearDown() override { alarm(0); }
    Zone zone{"Europe/Berlin"};
    // The walk path's parent (".." in its listing) is a folder of the test's own, which
    // nothing else changes between the runs compared.
    TempTree parent;
    TempTree tree{parent.root()};
    const std::string& root = tree.root();
};

TEST_F(ParallelWalk, GeneratedTreesGiveTheOneThreadResults) {
    for (unsigned seed : {1u, 2u, 3u}) {
        TempTree t(parent.root());
        generate(t, seed, 1500);
        EXPECT_EQ(check_path(t.root()), "") << "seed " << seed;
    }
}

TEST_F(ParallelWalk, PoolOverflowAtChosenLines) {
    generate(tree, 7, 600);
    // Capacities at the first line, a middle line and the last line of each storing walk:
    // where that line would fill the pool exactly (so it does not fit) and a byte more; and a
    // pool too small for any line.
    std::vector<int64_t> capacities = {1};
    for (auto walk : {treedumpPOOL, treedumpPOOL_DIRonly}) {
        const PoolRun full = pool_run(1 << 22, [&](char* p, int64_t cap, int64_t& e, int64_t& u) {
            return walk(root.c_str(), 0, 0, e, p, cap, u);
        });
        ASSERT_EQ(full.result, 0);
        std::vector<int64_t> ends;  // where each line ends, its NUL included
        for (int64_t i = 0; i < full.used; ++i)
            if (full.bytes[static_cast<size_t>(i)] == '\0') ends.push_back(i + 1);
        ASSERT_GT(ends.size(), 3u);
        for (size_t k : {size_t{0}, ends.size() / 2, ends.size() - 1})
            for (int64_t delta : {0, 1}) capacities.push_back(ends[k] + delta);
    }
    for (int64_t capacity : capacities)
        EXPECT_EQ(check_path(root, capacity, kHelperCounts), "") << "capacity " << capacity;
}

TEST_F(ParallelWalk, OneDirectoryOfManyBatches) {
    // About 20 batches of entries in one directory, and a second such directory below it.
    for (int i = 0; i < 20000; ++i) tree.file("entry_with_a_longish_name_" + std::to_string(i), i);
    tree.dir("sub");
    for (int i = 0; i < 3000; ++i) tree.file("sub/" + std::to_string(i), i);
    EXPECT_EQ(check_path(root, 8 << 20), "");
}

TEST_F(ParallelWalk, LinksToTheWalkAndItsAncestorsAndALattice) {
    tree.dir("d");
    tree.link("d/self", ".");
    tree.link("d/up", "..");
    tree.link("d/start", root);
    tree.dir("a");
    tree.dir("b");
    tree.link("a/tob", "../b");
    tree.link("b/toa", "../a");
    for (int k = 0; k <= 20; ++k) {
        const std::string level = "L" + std::to_string(k);
        tree.dir(level);
        tree.file(level + "/f" + std::to_string(k), k);
        if (k == 20) break;
        tree.link(level + "/a", "../L" + std::to_string(k + 1));
        tree.link(level + "/b", "../L" + std::to_string(k + 1));
    }
    EXPECT_EQ(check_path(root), "");
    EXPECT_EQ(check_path(tree.path("L0")), "");
    EXPECT_EQ(check_path(tree.path("d")), "");
}

TEST_F(ParallelWalk, SpecialFilesLongNamesAndNoDirectoryAtAll) {
    tree.fifo("pipe");
    tree.socket("sock");
    tree.device("null");
    tree.link("to_pipe", "pipe");
    const std::string long_name(255, 'n');
    tree.file(long_name, 5);
    tree.dir("d" + long_name.substr(1));
    tree.file("d" + long_name.substr(1) + "/" + long_name, 6);
    tree.link("l" + long_name.substr(1), long_name);
    EXPECT_EQ(check_path(root), "");
    // Walk paths that are no directory, or nothing.
    EXPECT_EQ(check_path(tree.path("pipe")), "");
    EXPECT_EQ(check_path(tree.path(long_name)), "");
    EXPECT_EQ(check_path(tree.path("missing")), "");
}

// A chain of `levels` directories named `name`, each holding the next and a file "f".
void make_chain(const std::string& root, const std::string& name, int levels) {
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i <= levels; ++i) {
        close(openat(fd, "f", O_WRONLY | O_CREAT, 0644));
        if (i == levels) break;
        ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
        const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(next, 0);
        close(fd);
        fd = next;
    }
    close(fd);
}

TEST_F(ParallelWalk, PathsPastTheBufferAndThousandsOfLevelsWithFewDescriptors) {
    tree.dir("wide");
    make_chain(tree.path("wide"), std::string(100, 'd'), 50);
    tree.dir("deep");
    make_chain(tree.path("deep"), "a", 2100);
    // Links below depth 200 back to a shallow directory, reached by full path there.
    tree.dir("deep/a/a/x");
    tree.link("deep/a/a/x/up", tree.path("wide"));
    struct rlimit old_limit;
    getrlimit(RLIMIT_NOFILE, &old_limit);
    struct rlimit low = old_limit;
    low.rlim_cur = std::min<rlim_t>(old_limit.rlim_cur, 400);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    EXPECT_EQ(check_path(root, 64 << 20), "");
    setrlimit(RLIMIT_NOFILE, &old_limit);
}

TEST_F(ParallelWalk, EntriesLeftOutForTheLengthOfTheirPathsAreCounted) {
    // A directory whose path is 3,900 bytes long, holding files whose paths are 4,044 bytes
    // (their file line just fits the buffer), 4,045 (it does not), 4,095 (the path just fits)
    // and 4,096 (one byte past), and an empty directory of 4,095 bytes (its directory line
    // does not fit).
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    size_t length = root.size();
    while (length < 3900) {
        const std::string name(std::min<size_t>(200, 3900 - length - 1), 'p');
        ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
        const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(next, 0);
        close(fd);
        fd = next;
        length += 1 + name.size();
    }
    ASSERT_EQ(length, 3900u);
    // The name, ending in `last`, that makes a path of `path_length` bytes there.
    auto name_for = [&](size_t path_length, const char* last) {
        return std::string(path_length - length - 2, 'n') + last;
    };
    for (size_t path_length : {4044, 4045, 4095, 4096})
        close(openat(fd, name_for(path_length, "f").c_str(), O_WRONLY | O_CREAT, 0644));
    ASSERT_EQ(mkdirat(fd, name_for(4095, "d").c_str(), 0755), 0);
    close(fd);

    EXPECT_EQ(check_path(root, 1 << 20), "");
    for (const Config& c : kConfigs) {
        scan::Workers workers(c.helpers);
        scan::LeftOut counted, files, directories, combined;
        capture_stdout([&] {
            scan::TreeCounts counts;
            scan::count_walk(workers, root.c_str(), counts, c.limits, scan::unwatched(), &counted);
        });
        pool_run(1 << 20, [&](char* p, int64_t cap, int64_t& e, int64_t& u) {
            return scan::file_walk(workers, root.c_str(), e, p, cap, u, c.limits, scan::unwatched(),
                                   &files);
        });
        pool_run(1 << 20, [&](char* p, int64_t cap, int64_t& e, int64_t& u) {
            return scan::directory_walk(workers, root.c_str(), e, p, cap, u, c.limits,
                                        scan::unwatched(), &directories);
        });
        capture_stdout([&] {
            pool_run(1 << 20, [&](char* p, int64_t cap, int64_t& e, int64_t& u) {
                scan::TreeCounts counts;
                return scan::count_and_file_walk(workers, root.c_str(), counts, e, p, cap, u,
                                                 c.limits, scan::unwatched(), &combined);
            });
        });
        const struct {
            const char* walk;
            int64_t counted, expected;
        } results[] = {{"count", counted.too_long, 1},
                       {"file", files.too_long, 3},
                       {"directory", directories.too_long, 1},
                       {"count and file", combined.too_long, 3}};
        for (const auto& r : results)
            EXPECT_EQ(r.counted, r.expected) << r.walk << " walk, " << c.name;
    }
}

// A hard limit of open files far below the walks' reserve (64 and 48, as a container or a
// service unit may set it; the program cannot raise its soft limit past it), exactly at the
// reserve and one below, in a child: the walks and the listing give what they give without a
// limit, and leave no directory out. The tree: a chain 250 directories deep with a file at the
// bottom, where the calling thread finds every descriptor taken by the chain of its frames; a
// chain of long names whose paths pass 4,096 bytes, left out as without a limit; 3,000 files
// beside them, which the listing reads in many batches.
TEST_F(ParallelWalk, HardLimitsOfOpenFilesFarBelowTheReserveLoseNoDirectory) {
    std::string chain = "a";
    for (int level = 1; level < 250; ++level) chain += "/a";
    ASSERT_EQ(mkdir(tree.path("a").c_str(), 0755), 0);
    for (size_t at = chain.find('/', 2); at != std::string::npos; at = chain.find('/', at + 1))
        ASSERT_EQ(mkdir(tree.path(chain.substr(0, at)).c_str(), 0755), 0);
    ASSERT_EQ(mkdir(tree.path(chain).c_str(), 0755), 0);
    tree.file(chain + "/leaf.txt", 5);
    tree.dir("long");
    make_chain(tree.path("long"), std::string(100, 'd'), 50);
    for (int i = 0; i < 3000; ++i) tree.file("file_" + std::to_string(i), i);
    constexpr int64_t kCapacity = 8 << 20;
    const Outcome expected = one_thread(root, kCapacity);
    ASSERT_NE(expected.echo.find("/leaf.txt\n"), std::string::npos);
    for (const Config& c : kHelperCounts) {
        // Its helpers end before the children are made: a child of a process with threads
        // must not start threads of its own under the thread sanitizer.
        const scan::LeftOut unlimited = [&] {
            scan::Workers workers(c.helpers);
            return parallel(workers, root, kCapacity, c.limits).left_out;
        }();
        ASSERT_GT(unlimited.too_long, 0);
        const int reserve = scan::descriptor_reserve(c.helpers);
        for (const int limit : {64, 48, reserve, reserve - 1}) {
            const auto said = text_from_child([&]() -> std::string {
                const struct rlimit low = {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
                if (setrlimit(RLIMIT_NOFILE, &low) != 0) return "no limit set";
                scan::Workers helpers(c.helpers);
                const Outcome limited = parallel(helpers, root, kCapacity, c.limits);
                std::string out = differences(expected, limited);
                if (limited.left_out.too_long != unlimited.too_long)
                    out += "too long: " + std::to_string(limited.left_out.too_long) + "\n";
                return out;
            });
            EXPECT_EQ(said.value_or("the child failed"), "")
                << c.name << ", a hard limit of " << limit << " open files";
        }
    }
}

// Where not one descriptor is free, nothing can be opened: each walk leaves its walk path out
// and counts it, and echoes nothing (a directory is never taken for a file); the listing
// gives nothing, as for a directory it cannot open.
TEST_F(ParallelWalk, WhereNoDescriptorIsFreeTheWalkPathIsCountedNeverTakenForAFile) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' type checks need a free descriptor themselves";
#endif
    tree.dir("a");
    tree.file("a/leaf.txt", 5);
    const auto said = text_from_child([&]() -> std::string {
        std::fflush(stdout);
        FILE* echo = std::tmpfile();
        if (echo == nullptr || dup2(fileno(echo), STDOUT_FILENO) < 0) return "no echo file";
        scan::Workers workers(8);
        const struct rlimit low = {64, 64};
        if (setrlimit(RLIMIT_NOFILE, &low) != 0) return "no limit set";
        std::vector<int> taken;
        for (int fd; (fd = dup(STDERR_FILENO)) >= 0;) taken.push_back(fd);
        scan::TreeCounts counts;
        scan::LeftOut counted, files, directories;
        Pool pool(1 << 20);
        int64_t entries = 0, used = 0;
        std::string out = std::to_string(
            scan::count_walk(workers, root.c_str(), counts, {}, scan::unwatched(), &counted));
        scan::wait_for_echo(60);
        out += " " + std::to_string(scan::file_walk(workers, root.c_str(), entries, pool.data(),
                                                    pool.capacity(), used, {}, scan::unwatched(),
                                                    &files));
        out += " " + std::to_string(scan::directory_walk(workers, root.c_str(), entries,
                                                         pool.data(), pool.capacity(), used, {},
                                                         scan::unwatched(), &directories));
        out += " " + std::to_string(scan::list_directory(workers, root.c_str(), entries,
                                                         pool.data(), pool.capacity(), used));
        for (int fd : taken) close(fd);
        out += "; counted " + std::to_string(counts.entries) + "/" + std::to_string(counts.fld) +
               "/" + std::to_string(counts.fls) + ", lines " + std::to_string(entries) + "/" +
               std::to_string(used) + ", left out " + std::to_string(counted.no_descriptor) +
               std::to_string(files.no_descriptor) + std::to_string(directories.no_descriptor) +
               ", echo of " + std::to_string(ftell(echo)) + " bytes";
        return out;
    });
    EXPECT_EQ(said.value_or("the child failed"),
              "-1 -1 -1 -1; counted 0/0/0, lines 0/0, left out 111, echo of 0 bytes");
}

TEST_F(ParallelWalk, MoreThanFortyLinksInAPathBelowTheOpenLevels) {
    // Past depth 200 the one-thread walk opens by full path, where the system follows at most
    // 40 links in one lookup; above it, relative opens follow one link each. 230 levels, each
    // reached through a link to the next real directory: the parallel walk must fail where
    // the one-thread walk does, and only there.
    for (int k = 0; k < 230; ++k) {
        tree.dir(brimlow::testing::joined("r", std::to_string(k)));
        tree.file(brimlow::testing::joined("r", std::to_string(k), "/f"), k);
        if (k > 0) tree.link("r" + std::to_string(k - 1) + "/next", "../r" + std::to_string(k));
    }
    EXPECT_EQ(check_path(tree.path("r0")), "");
}

TEST_F(ParallelWalk, UnreadableDirectoriesAsAnUnprivilegedUser) {
    tree.dir("locked");
    tree.file("locked/hidden", 1);
    tree.dir("listable");
    tree.file("listable/unreachable", 1);
    tree.dir("listable/sub");
    tree.dir("open");
    tree.file("open/f", 2);
    generate(tree, 11, 200);
    chmod(root.c_str(), 0755);
    chmod(tree.path("locked").c_str(), 0);
    chmod(tree.path("listable").c_str(), 0444);
    const std::string out = check_in_child(root, drop_to_nobody);
    if (out == "skip") GTEST_SKIP() << "cannot walk as an unprivileged user";
    EXPECT_EQ(out, "");
}

TEST_F(ParallelWalk, BindMountedDirectoryIsEnteredOnceUnderTheSamePath) {
    tree.dir("walk");
    tree.dir("walk/shared");
    tree.file("walk/shared/s", 1);
    tree.dir("walk/c");
    tree.dir("walk/c/mnt");
    const std::string out = check_in_child(tree.path("walk"), [&] {
        return unshare(CLONE_NEWNS) == 0 &&
               mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               mount(tree.path("walk/shared").c_str(), tree.path("walk/c/mnt").c_str(), nullptr,
                     MS_BIND, nullptr) == 0;
    });
    if (out == "skip") GTEST_SKIP() << "no right to bind-mount in a mount namespace of its own";
    EXPECT_EQ(out, "");
}

// ---- the root directory: the empty walk path ----

TEST_F(ParallelWalk, TheRootDirectoryIsWalkedFromTheEmptyPath) {
    tree.dir("bin");
    tree.file("bin/sh", 100);
    tree.dir("etc");
    tree.dir("etc/conf");
    tree.file("etc/conf/x", 3);
    tree.link("lib", "bin");
    tree.dir("tmp");  // where the echo is captured (in an unnamed file)
    // In a child whose root is the tree; the walks get the empty walk path.
    const auto said = text_from_child([&]() -> std::string {
        if (chroot(root.c_str()) != 0 || chdir("/") != 0) return "skip";
        try {
            std::string out = check_path("");
            const Outcome o = one_thread("", 1 << 20);
            // The lines start at "/", never "//"; the directory walk's first line is "/".
            Pool pool(1 << 20);
            int64_t entries = 0, used = 0;
            treedumpPOOL_DIRonly("", 0, 0, entries, pool.data(), pool.capacity(), used);
            const std::vector<std::string> dirs = pool.lines(used);
            if (dirs.empty() || dirs[0] != "/") out += "directory walk does not start at /\n";
            for (const std::string& line : dirs)
                if (line.find("//") != std::string::npos) out += "double slash: " + line + "\n";
            if (o.echo.rfind("FLDR:/\n", 0) != 0) out += "echo does not start at FLDR:/\n";
            if (o.echo.find("FILE:/etc/conf/x\n") == std::string::npos)
                out += "no FILE:/etc/conf/x\n";
            if (o.counts.fld != 5 || o.counts.fls != 3 || o.counts.entries != 7)
                out += "counts " + std::to_string(o.counts.fld) + "/" +
                       std::to_string(o.counts.fls) + "\n";
            return out;
        } catch (const std::exception& e) {
            return e.what();
        }
    });
    ASSERT_TRUE(said.has_value());
    const std::string& in = *said;
    if (in == "skip") GTEST_SKIP() << "no right to change the root directory";
    EXPECT_EQ(in, "");
}

// ---- the system's own trees ----

// /proc/self leads back to the root through its "root" link, to every process's folders and
// to the walk's own open directories (fd), and it changes while it is read (the helpers appear
// in it). In a process of its own whose root is a small tree with a /proc of its own (a new
// process and mount namespace, so the walk meets no folder of the machine's): every walk
// ends, counts consistently and makes its lines.
std::string walk_proc_self(const std::string& root) {
    if (mount("proc", (root + "/proc").c_str(), "proc", 0, nullptr) != 0 ||
        chroot(root.c_str()) != 0 || chdir("/") != 0)
        return "skip";
    std::string out;
    for (int helpers : {1, 2, 8, 16}) {
        scan::Workers workers(helpers);
        const Outcome o = parallel(workers, "/proc/self", 1 << 24, {});
        const scan::TreeCounts& c = o.counts;
        if (c.entries != c.fld - 1 + c.fls || c.fld < 2)
            out += "counts " + std::to_string(c.entries) + "/" + std::to_string(c.fld) + "/" +
                   std::to_string(c.fls) + "\n";
        // The tree's file, through "cwd" or "root", or through a helper's open descriptor of
        // home in "fd", whichever the walk meets first.
        if (o.echo.find("/f\n") == std::string::npos) out += "the root was not walked\n";
        if (o.files.result != 0 || o.dirs.result != 0 || o.files.entries < 10)
            out += "the storing walks did not end normally\n";
    }
    return out;
}

TEST_F(ParallelWalk, StartInProcSelfEnds) {
    tree.dir("proc");
    tree.dir("tmp");  // where the echo is captured (in an unnamed file)
    tree.dir("home");
    tree.file("home/f", 1);
    const auto said = text_from_child([&]() -> std::string {
        if (unshare(CLONE_NEWNS | CLONE_NEWPID) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return "skip";
        // The first process of the new namespace does the walks.
        const auto walked = text_from_child([&]() -> std::string {
            try {
                return walk_proc_self(root);
            } catch (const std::exception& e) {
                return e.what();
            }
        });
        if (!walked) _exit(5);
        return *walked;
    });
    ASSERT_TRUE(said.has_value());
    const std::string& in = *said;
    if (in == "skip") GTEST_SKIP() << "no right to make a process and mount namespace";
    EXPECT_EQ(in, "");
}

// ---- a tree that changes while the helpers read it ----

TEST_F(ParallelWalk, EntriesVanishingAndAppearingWhileHelpersRead) {
    tree.dir("stable");
    for (int i = 0; i < 50; ++i) tree.file("stable/s" + std::to_string(i), i);
    tree.dir("churn");
    const std::string churn = tree.path("churn");
    std::atomic<bool> stop{false};
    std::thread vandal([&] {
        for (unsigned n = 0; !stop.load(); ++n) {
            const std::string base = churn + "/" + std::to_string(n % 64);
            if (n % 4 == 0) {
                mkdir(base.c_str(), 0755);
                close(open((base + "/inner").c_str(), O_WRONLY | O_CREAT, 0644));
                mkdir((base + "/deeper").c_str(), 0755);
                chmod(base.c_str(), n % 8 == 0 ? 0 : 0755);
                chmod(base.c_str(), 0755);
                rmdir((base + "/deeper").c_str());
                unlink((base + "/inner").c_str());
                rmdir(base.c_str());
            } else if (n % 4 == 1) {
                close(open(base.c_str(), O_WRONLY | O_CREAT, 0644));
                unlink(base.c_str());
            } else {
                if (symlink(n % 4 == 2 ? ".." : "../stable", base.c_str()) == 0)
                    unlink(base.c_str());
            }
        }
    });
    for (const Config& c : kConfigs) {
        scan::Workers workers(c.helpers);
        for (int round = 0; round < 4; ++round) {
            Outcome o = parallel(workers, root, 1 << 20, c.limits);
            EXPECT_EQ(o.counts.entries, o.counts.fld - 1 + o.counts.fls) << c.name;
            EXPECT_EQ(o.combined_counts.entries, o.combined_counts.fld - 1 + o.combined_counts.fls)
                << c.name;
            EXPECT_GE(o.counts.fls, 50) << c.name;
            for (const PoolRun* run : {&o.files, &o.dirs, &o.combined_files}) {
                EXPECT_EQ(run->result, 0) << c.name;
                // As many lines as counted, the guard untouched.
                int64_t lines = 0;
                for (int64_t i = 0; i < run->used; ++i)
                    if (run->bytes[static_cast<size_t>(i)] == '\0') ++lines;
                EXPECT_EQ(lines, run->entries) << c.name;
                EXPECT_EQ(run->bytes.substr(run->bytes.size() - Pool::kGuard),
                          std::string(Pool::kGuard, Pool::kGuardByte))
                    << c.name;
            }
        }
    }
    stop = true;
    vandal.join();
}

// ---- the descriptors and threads of a walk ----

int open_descriptors() {
    int n = 0;
    for (int fd = 0; fd < 4096; ++fd)
        if (fcntl(fd, F_GETFD) != -1) ++n;
    return n;
}

TEST_F(ParallelWalk, EveryWalkGivesItsDescriptorsBackAndHelpersAreReused) {
    generate(tree, 5, 800);
    scan::Workers workers(4);
    const int before = open_descriptors();
    for (const Config& c : kConfigs) {
        parallel(workers, root, 1 << 22, c.limits);
        // A walk stopped early by an overflow too.
        parallel(workers, root, 100, c.limits);
        EXPECT_EQ(open_descriptors(), before) << c.name;
    }
    EXPECT_EQ(workers.size(), 4);
}

// ---- walks stopped by their progress ----

// The scans stopped_at runs, in its order: the counting walk, the file walk, the directory
// walk, start-up's count and file walk, the listing.
constexpr size_t kScans = 5;
using StopItems = std::array<int64_t, kScans>;

// Every walk and the listing of `path`, scan k told to stop at its item at[k]; `visited[k]`
// gets the count scan k was told last (entries visited, or records listed).
Outcome stopped_at(scan::Workers& w, const std::string& path, int64_t capacity,
                   const scan::ReadAhead& limits, const StopItems& at, StopItems& visited) {
    Outcome o;
    {
        StopAt p(at[0]);
        o.echo = capture_stdout(
            [&] { o.count_result = scan::count_walk(w, path.c_str(), o.counts, limits, p); });
        visited[0] = p.told();
    }
    {
        StopAt p(at[1]);
        o.files = pool_run(capacity, [&](char* d, int64_t cap, int64_t& e, int64_t& u) {
            return scan::file_walk(w, path.c_str(), e, d, cap, u, limits, p);
        });
        visited[1] = p.told();
    }
    {
        StopAt p(at[2]);
        o.dirs = pool_run(capacity, [&](char* d, int64_t cap, int64_t& e, int64_t& u) {
            return scan::directory_walk(w, path.c_str(), e, d, cap, u, limits, p);
        });
        visited[2] = p.told();
    }
    {
        StopAt p(at[3]);
        o.combined_echo = capture_stdout([&] {
            o.combined_files =
                pool_run(capacity, [&](char* d, int64_t cap, int64_t& e, int64_t& u) {
                    return scan::count_and_file_walk(w, path.c_str(), o.combined_counts, e, d, cap,
                                                     u, limits, p);
                });
        });
        visited[3] = p.told();
    }
    {
        StopAt p(at[4]);
        o.listing = pool_run(capacity, [&](char* d, int64_t cap, int64_t& e, int64_t& u) {
            return scan::list_directory(w, path.c_str(), e, d, cap, u, limits, p);
        });
        visited[4] = p.told();
    }
    return o;
}

bool starts_with(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The stopped run's lines are the whole run's first lines: the same bytes up to what it used.
void expect_prefix(const PoolRun& part, const PoolRun& whole, const std::string& what) {
    EXPECT_LE(part.used, whole.used) << what;
    EXPECT_LE(part.entries, whole.entries) << what;
    EXPECT_EQ(part.bytes.substr(0, static_cast<size_t>(part.used)),
              whole.bytes.substr(0, static_cast<size_t>(part.used)))
        << what;
}

TEST_F(ParallelWalk, AStoppedWalkKeepsTheWholeWalksFirstEntriesWithAnyHelpers) {
    generate(tree, 11, 700);
    // A listing of several batches, so it can stop between them.
    for (int i = 0; i < 2500; ++i) tree.file("many_entries_in_one_listing_" + std::to_string(i), i);
    const int64_t capacity = 1 << 22;
    constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
    scan::Workers one(1);
    StopItems totals{};
    const Outcome whole =
        stopped_at(one, root, capacity, {}, {kNever, kNever, kNever, kNever, kNever}, totals);
    ASSERT_EQ(differences(whole, one_thread(root, capacity)), "");
    const int before = open_descriptors();
    for (const char* where : {"first", "middle", "last"}) {
        StopItems at{};
        for (size_t k = 0; k < kScans; ++k)
            at[k] = where[0] == 'f' ? 1 : where[0] == 'm' ? totals[k] / 2 : totals[k];
        std::vector<Outcome> runs;
        for (const Config& c : kConfigs) {
            scan::Workers workers(c.helpers);
            StopItems visited{};
            runs.push_back(stopped_at(workers, root, capacity, c.limits, at, visited));
            // The listing is told its records once a batch, so it stops at the end of one.
            for (size_t k = 0; k + 1 < kScans; ++k)
                EXPECT_EQ(visited[k], at[k]) << where << ", " << c.name << ", scan " << k;
            EXPECT_GE(visited[4], at[4]) << where << ", " << c.name;
        }
        const Outcome& first = runs.front();
        // The helpers change nothing: every configuration stops at the same place.
        for (size_t i = 1; i < runs.size(); ++i)
            EXPECT_EQ(differences(first, runs[i]), "") << where << ", " << kConfigs[i].name;
        // Stopped, each says so, and keeps the whole walk's first entries.
        for (int32_t result : {first.count_result, first.files.result, first.dirs.result,
                               first.combined_files.result, first.listing.result})
            EXPECT_EQ(result, 2) << where;
        EXPECT_TRUE(starts_with(whole.echo, first.echo)) << where;
        EXPECT_TRUE(starts_with(whole.combined_echo, first.combined_echo)) << where;
        expect_prefix(first.files, whole.files, std::string(where) + " file walk");
        expect_prefix(first.dirs, whole.dirs, std::string(where) + " directory walk");
        expect_prefix(first.combined_files, whole.combined_files, std::string(where) + " both");
        expect_prefix(first.listing, whole.listing, std::string(where) + " listing");
        if (where[0] == 'l') {
            // Stopped at the last item: all the whole scans give, but for the result.
            EXPECT_EQ(first.echo, whole.echo);
            EXPECT_EQ(first.combined_echo, whole.combined_echo);
            EXPECT_EQ(first.files.bytes, whole.files.bytes);
            EXPECT_EQ(first.dirs.bytes, whole.dirs.bytes);
            EXPECT_EQ(first.combined_files.bytes, whole.combined_files.bytes);
            EXPECT_EQ(first.listing.bytes, whole.listing.bytes);
            EXPECT_EQ(first.counts.fld, whole.counts.fld);
            EXPECT_EQ(first.counts.fls, whole.counts.fls);
        } else {
            EXPECT_LT(first.echo.size(), whole.echo.size()) << where;
            EXPECT_LT(first.files.used, whole.files.used) << where;
            EXPECT_LT(first.dirs.used, whole.dirs.used) << where;
            EXPECT_LT(first.listing.used, whole.listing.used) << where;
        }
    }
    EXPECT_EQ(open_descriptors(), before);
}

TEST(Workers, RunsEveryHelperOncePerJob) {
    scan::Workers workers(3);
    for (int job = 0; job < 50; ++job) {
        std::atomic<int> calls{0}, seen{0};
        workers.start([&](int i) {
            ++calls;
            seen |= 1 << i;
        });
        workers.finish();
        EXPECT_EQ(calls.load(), 3);
        EXPECT_EQ(seen.load(), 7);
    }
    EXPECT_GE(scan::Workers::affinity_cpus(), 1);
}

}  // namespace

namespace {

// Run with the unknown-types library preloaded (BRIMLOW_UNKNOWN_TYPES=1), every entry's type
// must read as unknown, or that run would test nothing new.
TEST(ParallelWalkSetting, EntryTypesReadAsUnknownWhenPreloaded) {
    const char* setting = std::getenv("BRIMLOW_UNKNOWN_TYPES");
    if (setting == nullptr || std::string(setting) != "1")
        GTEST_SKIP() << "runs in the unknown-types run only";
    TempTree tree;
    tree.file("f", 1);
    tree.dir("d");
    const int fd = open(tree.root().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    alignas(8) char buffer[4096];
    const ssize_t n = getdents64(fd, buffer, sizeof buffer);
    close(fd);
    ASSERT_GT(n, 0);
    int entries = 0;
    for (ssize_t at = 0; at < n;) {
        const auto* d = reinterpret_cast<const struct dirent64*>(buffer + at);
        EXPECT_EQ(d->d_type, DT_UNKNOWN) << d->d_name;
        ++entries;
        at += d->d_reclen;
    }
    EXPECT_EQ(entries, 4);
}

}  // namespace
