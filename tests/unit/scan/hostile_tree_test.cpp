// Trees built to hurt a walker: link cycles, lattices of links and other directories
// reachable by several paths, paths past the path buffer, FIFOs, sockets and devices,
// unreadable directories, entries that vanish mid-walk. Every walk must end (an
// alarm ends the test binary if one hangs), count consistently and stay inside its buffers.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "scan/reference.h"
#include "scan/scan.h"
#include "scan/stamp.h"
#include "scan/tree_line.h"
#include "tests/unit/scan/temp_tree.h"

namespace {

using scan_test::Count;
using scan_test::count_walk;
using scan_test::store_walk;
using scan_test::Stored;
using scan_test::sorted;
using scan_test::TempTree;
using scan_test::text_from_child;
using scan_test::Zone;


// The file-walk line an entry with this status gets.
std::string file_line(const struct stat& st, const std::string& path) {
    char prefix[scan::TREE_LINE_PREFIX_BYTES];
    scan::load_local_zone();
    scan::format_file_line_prefix(st.st_size, st.st_mtim.tv_sec, prefix);
    return std::string(prefix, sizeof prefix) + path;
}

struct Walks {
    Count count;
    Stored files, dirs;
};

Walks walk_all(const std::string& root) {
    return {count_walk(root), store_walk(treedumpPOOL, root), store_walk(treedumpPOOL_DIRonly, root)};
}

// What the three walks must make of a tree: the directories entered (full paths, the walk
// path among them) and the entries not entered, each as its full path and the path below
// the temporary tree whose status its file-walk line shows.
struct Expected {
    std::vector<std::string> dirs;
    std::vector<std::pair<std::string, std::string>> others;
};

// Compares lines as sets with their repeats (the order within a directory is the stream's);
// which of several paths to a directory is walked is part of what `e` says.
void expect_walks(const TempTree& tree, const Walks& w, const Expected& e) {
    std::vector<std::string> echo, files, dirs;
    for (const std::string& d : e.dirs) {
        echo.push_back("FLDR:" + d + "/");
        dirs.push_back(d + "/");
    }
    for (const auto& [path, status_of] : e.others) {
        echo.push_back("FILE:" + path);
        files.push_back(file_line(tree.status(status_of), path));
    }
    const int64_t fld = static_cast<int64_t>(e.dirs.size());
    const int64_t fls = static_cast<int64_t>(e.others.size());
    EXPECT_EQ(sorted(w.count.lines()), sorted(echo));
    EXPECT_EQ(w.count.fld, fld);
    EXPECT_EQ(w.count.fls, fls);
    EXPECT_EQ(w.count.entries, fld - 1 + fls);
    EXPECT_EQ(sorted(w.files.lines), sorted(files));
    EXPECT_EQ(w.files.entries, fls);
    EXPECT_EQ(sorted(w.dirs.lines), sorted(dirs));
    EXPECT_EQ(w.dirs.entries, fld);
}

// Which of two names the stream of a directory gives first, and the other one.
std::pair<std::string, std::string> stream_first(const TempTree& tree, const std::string& dir,
                                                 const std::string& x, const std::string& y) {
    for (const std::string& name : tree.stream_order(dir)) {
        if (name == x) return {x, y};
        if (name == y) return {y, x};
    }
    ADD_FAILURE() << "neither " << x << " nor " << y << " in " << dir;
    return {x, y};
}

class HostileTree : public ::testing::Test {
  protected:
    void SetUp() override { alarm(60); }
    void TearDown() override { alarm(0); }
    Zone zone{"UTC0"};
    TempTree tree;
    const std::string& root = tree.root();
};

TEST_F(HostileTree, LinksBackToItselfAndToTheParent) {
    tree.dir("d");
    tree.link("d/self", ".");
    tree.link("d/up", "..");
    tree.link("d/start", root);  // absolute link to the walk path itself

    const Count c = count_walk(root);
    EXPECT_EQ(sorted(c.lines()),
              sorted({"FLDR:" + root + "/", "FLDR:" + root + "/d/", "FILE:" + root + "/d/self",
                      "FILE:" + root + "/d/up", "FILE:" + root + "/d/start"}));
    EXPECT_EQ(c.fld, 2);
    EXPECT_EQ(c.fls, 3);
    EXPECT_EQ(c.entries, 4);

    // The links get lines with the status of the directories they lead to.
    const Stored files = store_walk(treedumpPOOL, root);
    EXPECT_EQ(sorted(files.lines), sorted({file_line(tree.status("d"), root + "/d/self"),
                                           file_line(tree.status(""), root + "/d/up"),
                                           file_line(tree.status(""), root + "/d/start")}));
    EXPECT_EQ(files.entries, 3);

    EXPECT_EQ(sorted(store_walk(treedumpPOOL_DIRonly, root).lines),
              sorted({root + "/", root + "/d/"}));
}

TEST_F(HostileTree, TwoLinkCycle) {
    tree.dir("a");
    tree.dir("b");
    tree.link("a/tob", "../b");
    tree.link("b/toa", "../a");
    // The directory met first is walked, and through its link the other one; inside that the
    // way back is stopped, and the other directory, met again beside the first, is not
    // entered a second time.
    const auto [first, second] = stream_first(tree, "", "a", "b");
    const std::string inner = root + "/" + first + "/to" + second;
    expect_walks(tree, walk_all(root),
                 {{root, root + "/" + first, inner},
                  {{inner + "/to" + first, first}, {root + "/" + second, second}}});
}

// A chain of `levels` directories named `name`, each holding the next one and a file "f",
// made level by level relative to the one above (no path ever gets long).
void make_chain(const std::string& root, const std::string& name, int levels) {
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i <= levels; ++i) {
        const int f = openat(fd, "f", O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(f, 0);
        close(f);
        if (i == levels) break;
        ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
        const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(next, 0);
        close(fd);
        fd = next;
    }
    close(fd);
}

// Walks a chain deeper than the path buffer: only entries whose full path (and line) fits
// are counted, none is cut, and counts of the three walks agree with that rule.
void check_deep_chain(const std::string& root, const std::string& name, int levels) {
    const int64_t R = static_cast<int64_t>(root.size());
    const int64_t step = static_cast<int64_t>(name.size()) + 1;
    int64_t dirs_fitting = 0, files_fitting = 0, file_lines = 0, dir_lines = 1;
    for (int i = 0; i <= levels; ++i) {
        const int64_t dir_path = R + step * i;  // level i; level 0 is the walk path
        if (i > 0 && dir_path + 1 <= 4096) ++dirs_fitting;
        if (i > 0 && dir_path + 2 <= 4096) ++dir_lines;
        if (dir_path + 2 + 1 <= 4096) ++files_fitting;
        if (51 + dir_path + 2 + 1 <= 4096) ++file_lines;
    }
    ASSERT_LT(dirs_fitting, levels);  // the chain does reach past the buffer

    const Count c = count_walk(root);
    EXPECT_EQ(c.fld, 1 + dirs_fitting);
    EXPECT_EQ(c.fls, files_fitting);
    EXPECT_EQ(c.entries, c.fld - 1 + c.fls);
    for (const std::string& line : c.lines()) EXPECT_LE(line.size(), 5u + 4096u);

    const Stored files = store_walk(treedumpPOOL, root, 64 << 20);
    EXPECT_EQ(files.entries, file_lines);
    EXPECT_EQ(static_cast<int64_t>(files.lines.size()), file_lines);
    for (const std::string& line : files.lines) EXPECT_LE(line.size() + 1, 4096u);
    EXPECT_TRUE(files.guard_intact);

    const Stored dirs = store_walk(treedumpPOOL_DIRonly, root, 64 << 20);
    EXPECT_EQ(dirs.entries, dir_lines);
    for (const std::string& line : dirs.lines) EXPECT_LE(line.size() + 1, 4096u);
}

TEST_F(HostileTree, PathLongerThanTheBuffer) {
    make_chain(root, std::string(100, 'd'), 50);  // about 5,000 bytes deep
    check_deep_chain(root, std::string(100, 'd'), 50);
}

TEST_F(HostileTree, ThousandsOfLevelsWithFewDescriptors) {
    make_chain(root, "a", 2100);
    // A walk that kept one descriptor per level open would run out at this limit.
    struct rlimit old_limit;
    getrlimit(RLIMIT_NOFILE, &old_limit);
    struct rlimit low = old_limit;
    low.rlim_cur = std::min<rlim_t>(old_limit.rlim_cur, 400);
    setrlimit(RLIMIT_NOFILE, &low);
    check_deep_chain(root, "a", 2100);
    setrlimit(RLIMIT_NOFILE, &old_limit);
}

TEST_F(HostileTree, FifoSocketAndDeviceAreNeverOpened) {
    tree.fifo("pipe");
    tree.socket("sock");
    const bool device = tree.device("null");
    tree.link("to_pipe", "pipe");
    tree.file("plain", 3);
    std::vector<std::string> names = {"pipe", "sock", "to_pipe", "plain"};
    if (device) names.push_back("null");

    const Count c = count_walk(root);  // a blocking open would hang here
    std::vector<std::string> expected = {"FLDR:" + root + "/"};
    for (const std::string& name : names) expected.push_back("FILE:" + root + "/" + name);
    EXPECT_EQ(sorted(c.lines()), sorted(expected));

    const Stored files = store_walk(treedumpPOOL, root);
    expected.clear();
    for (const std::string& name : names)
        expected.push_back(file_line(tree.status(name), root + "/" + name));
    EXPECT_EQ(sorted(files.lines), sorted(expected));

    EXPECT_EQ(store_walk(treedumpPOOL_DIRonly, root).lines, std::vector<std::string>{root + "/"});
}

// ---- unreadable directories, walked by a process without the right to override them ----

void put_text(std::string& out, const std::string& text) {
    out += std::to_string(text.size()) + ":" + text;
}
std::string take_text(const std::string& in, size_t& at) {
    const size_t colon = in.find(':', at);
    const size_t n = std::stoul(in.substr(at, colon - at));
    at = colon + 1 + n;
    return in.substr(colon + 1, n);
}

// Runs the three walks in a child process after `prepare` (which may change the child's
// user or mounts; false gives up); the results come back through a pipe.
bool walk_in_child(const std::string& root, Walks& w, const std::function<bool()>& prepare) {
    const auto said = text_from_child([&] {
        if (!prepare()) _exit(3);
        std::string out;
        const Count c = count_walk(root);
        put_text(out, std::to_string(c.entries) + " " + std::to_string(c.fld) + " " +
                          std::to_string(c.fls));
        put_text(out, c.out);
        for (auto fn : {treedumpPOOL, treedumpPOOL_DIRonly}) {
            const Stored s = store_walk(fn, root);
            put_text(out, std::to_string(s.entries) + " " + std::to_string(s.lines.size()));
            for (const std::string& line : s.lines) put_text(out, line);
        }
        return out;
    });
    if (!said) return false;
    const std::string& in = *said;

    size_t at = 0;
    sscanf(take_text(in, at).c_str(), "%ld %ld %ld", &w.count.entries, &w.count.fld, &w.count.fls);
    w.count.out = take_text(in, at);
    for (Stored* s : {&w.files, &w.dirs}) {
        size_t lines = 0;
        sscanf(take_text(in, at).c_str(), "%ld %zu", &s->entries, &lines);
        for (size_t i = 0; i < lines; ++i) s->lines.push_back(take_text(in, at));
    }
    return true;
}

// The child drops to user "nobody" when this process runs as root.
bool walk_as_unprivileged(const std::string& root, Walks& w) {
    return walk_in_child(root, w, [] {
        if (geteuid() != 0) return true;
        const gid_t nogroup = 65534;
        return setgroups(0, nullptr) == 0 && setresgid(nogroup, nogroup, nogroup) == 0 &&
               setresuid(65534, 65534, 65534) == 0;
    });
}

TEST_F(HostileTree, UnreadableDirectories) {
    tree.dir("locked");  // no permission at all
    tree.file("locked/hidden", 1);
    tree.dir("listable");  // names can be read, but nothing can be reached through it
    tree.file("listable/unreachable", 1);
    tree.dir("open");
    tree.file("open/f", 2);
    chmod(root.c_str(), 0755);
    chmod(tree.path("locked").c_str(), 0);
    chmod(tree.path("listable").c_str(), 0444);

    Walks w;
    if (!walk_as_unprivileged(root, w)) GTEST_SKIP() << "cannot walk as an unprivileged user";

    EXPECT_EQ(sorted(w.count.lines()),
              sorted({"FLDR:" + root + "/", "FILE:" + root + "/locked",
                      "FLDR:" + root + "/listable/", "FILE:" + root + "/listable/unreachable",
                      "FLDR:" + root + "/open/", "FILE:" + root + "/open/f"}));
    EXPECT_EQ(w.count.fld, 3);
    EXPECT_EQ(w.count.fls, 3);
    EXPECT_EQ(w.count.entries, 5);

    // The locked directory shows with its own size and time; the unreachable file has no
    // status to show.
    EXPECT_EQ(sorted(w.files.lines), sorted({file_line(tree.status("locked"), root + "/locked"),
                                             file_line(tree.status("open/f"), root + "/open/f")}));
    EXPECT_EQ(w.files.entries, 2);
    EXPECT_EQ(sorted(w.dirs.lines), sorted({root + "/", root + "/listable/", root + "/open/"}));
}

// ---- directories reachable by more than one path: each walk enters them once ----

TEST_F(HostileTree, LatticeOfLinksEndsAndListsEachFileOnce) {
    // Levels L0 to L20 side by side; each of L0 to L19 holds a file and two links to the next
    // level, so 2^20 paths lead from L0 to L20. Only L0 is walked.
    constexpr int kLevels = 20;
    for (int k = 0; k <= kLevels; ++k) {
        const std::string level = "L" + std::to_string(k);
        tree.dir(level);
        tree.file(level + "/f" + std::to_string(k), k);
        if (k == kLevels) break;
        tree.link(level + "/a", "../L" + std::to_string(k + 1));
        tree.link(level + "/b", "../L" + std::to_string(k + 1));
    }
    // Down the link each level's stream gives first; the other link is met again.
    std::string at = tree.path("L0");
    Expected e{{at}, {}};
    for (int k = 0; k <= kLevels; ++k) {
        const std::string level = "L" + std::to_string(k);
        e.others.push_back({at + "/f" + std::to_string(k), level + "/f" + std::to_string(k)});
        if (k == kLevels) break;
        const auto [down, again] = stream_first(tree, level, "a", "b");
        e.others.push_back({at + "/" + again, "L" + std::to_string(k + 1)});
        at += "/" + down;
        e.dirs.push_back(at);
    }
    expect_walks(tree, walk_all(tree.path("L0")), e);
}

TEST_F(HostileTree, LinkBesideItsTargetListsTheTargetOnce) {
    tree.dir("a");
    tree.file("a/x", 1);
    tree.file("a/y", 2);
    tree.link("b", "a");
    // Under whichever name the stream gives first.
    const auto [walked, again] = stream_first(tree, "", "a", "b");
    const std::string w = root + "/" + walked;
    expect_walks(tree, walk_all(root),
                 {{root, w}, {{w + "/x", "a/x"}, {w + "/y", "a/y"}, {root + "/" + again, "a"}}});
}

// The shared directory and what is below it, as reached through `via`, and the other way in.
Expected shared_once(const std::string& walk_path, const std::string& via,
                     const std::string& again, const std::string& shared) {
    return {{walk_path, via, via + "/sub"},
            {{via + "/s", shared + "/s"}, {via + "/sub/t", shared + "/sub/t"}, {again, shared}}};
}

TEST_F(HostileTree, DirectoryReachedFromTwoParentsIsEnteredOnce) {
    tree.dir("shared");
    tree.file("shared/s", 1);
    tree.dir("shared/sub");
    tree.file("shared/sub/t", 2);
    tree.dir("walk");
    tree.dir("walk/p");
    tree.dir("walk/q");
    tree.link("walk/p/l", "../../shared");
    tree.link("walk/q/l", "../../shared");
    const std::string w = tree.path("walk");
    const auto [first, second] = stream_first(tree, "walk", "p", "q");
    Expected e = shared_once(w, w + "/" + first + "/l", w + "/" + second + "/l", "shared");
    e.dirs.push_back(w + "/p");
    e.dirs.push_back(w + "/q");
    expect_walks(tree, walk_all(w), e);
}

TEST_F(HostileTree, BindMountedDirectoryIsEnteredOnce) {
    tree.dir("walk");
    tree.dir("walk/shared");
    tree.file("walk/shared/s", 1);
    tree.dir("walk/shared/sub");
    tree.file("walk/shared/sub/t", 2);
    tree.dir("walk/c");
    tree.dir("walk/c/mnt");
    const std::string w = tree.path("walk");
    // The mount lives in the child's own mount namespace and goes with it.
    Walks got;
    const bool mounted = walk_in_child(w, got, [&] {
        return unshare(CLONE_NEWNS) == 0 &&
               mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               mount(tree.path("walk/shared").c_str(), tree.path("walk/c/mnt").c_str(), nullptr,
                     MS_BIND, nullptr) == 0;
    });
    if (!mounted) GTEST_SKIP() << "no right to bind-mount in a mount namespace of its own";
    const std::string direct = w + "/shared", bound = w + "/c/mnt";
    const bool direct_first = stream_first(tree, "walk", "shared", "c").first == "shared";
    Expected e = direct_first ? shared_once(w, direct, bound, "walk/shared")
                              : shared_once(w, bound, direct, "walk/shared");
    e.dirs.push_back(w + "/c");
    expect_walks(tree, got, e);
}

// ---- a tree that changes while it is walked ----

TEST_F(HostileTree, EntriesVanishingDuringTheWalk) {
    tree.dir("stable");
    for (int i = 0; i < 20; ++i) tree.file("stable/s" + std::to_string(i), i);
    tree.dir("churn");
    const std::string churn = tree.path("churn");
    std::atomic<bool> stop{false};
    std::thread vandal([&] {
        // Files, links and whole directories appear and disappear as fast as possible.
        for (unsigned n = 0; !stop.load(); ++n) {
            const std::string base = churn + "/" + std::to_string(n % 64);
            if (n % 3 == 0) {
                mkdir(base.c_str(), 0755);
                close(open((base + "/inner").c_str(), O_WRONLY | O_CREAT, 0644));
                unlink((base + "/inner").c_str());
                rmdir(base.c_str());
            } else if (n % 3 == 1) {
                close(open(base.c_str(), O_WRONLY | O_CREAT, 0644));
                unlink(base.c_str());
            } else {
                if (symlink("..", base.c_str()) == 0) unlink(base.c_str());
            }
        }
    });
    for (int round = 0; round < 40; ++round) {
        const Count c = count_walk(root);
        EXPECT_EQ(c.entries, c.fld - 1 + c.fls);
        EXPECT_GE(c.fls, 20);

        const Stored files = store_walk(treedumpPOOL, root);
        int stable = 0;
        for (const std::string& line : files.lines) {
            ASSERT_GT(line.size(), 51u);
            EXPECT_EQ(line.compare(51, root.size(), root), 0);
            if (line.find("/stable/s") != std::string::npos) ++stable;
        }
        EXPECT_EQ(stable, 20);
        EXPECT_EQ(files.entries, static_cast<int64_t>(files.lines.size()));
        EXPECT_TRUE(files.guard_intact);

        const Stored dirs = store_walk(treedumpPOOL_DIRonly, root);
        for (const std::string& line : dirs.lines) EXPECT_EQ(line.back(), '/');
    }
    stop = true;
    vandal.join();
}

}  // namespace
