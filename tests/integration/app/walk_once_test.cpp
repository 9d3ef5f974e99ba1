// Start-ups in trees where directories are reachable by many paths: a lattice of links made at
// test time, and the system's own /sys, a lattice of device, driver and class links. Each
// start-up must end (a hang is ended by the driver's watchdog) and walk every directory once.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <utility>

#include "harness.h"
#include "tests/joined.h"

namespace brimlow::testing {
namespace {

// A start-up that never ends is a hang the driver's watchdog ends: the program going this long
// without a frame or a sleep, many times what these walks take even in the sanitizer build.
HeadlessResult run_guarded(const Fixture& fx, const std::string& script) {
    RunOptions options;
    options.watchdog = 300;
    return fx.run(script, options);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// The directories the counting walk echoed ("FLDR:" lines), as device and inode: none twice.
void expect_each_directory_once(const std::string& echo) {
    std::set<std::pair<dev_t, ino_t>> seen;
    size_t folders = 0, repeats = 0;
    std::string first_repeat;
    for (const std::string& line : lines_of(echo)) {
        if (line.rfind("FLDR:", 0) != 0) continue;
        ++folders;
        struct stat st;
        if (stat(line.substr(5).c_str(), &st) != 0) continue;  // gone since the walk
        if (!seen.insert({st.st_dev, st.st_ino}).second && repeats++ == 0) first_repeat = line;
    }
    EXPECT_GT(folders, 0u);
    EXPECT_EQ(repeats, 0u) << "first: " << first_repeat;
}

constexpr const char* kFixedSize = "\n186\n48\n";

TEST(WalkOnce, LatticeOfLinksStartsAndEchoesEachFileOnce) {
    Fixture fx;
    fx.config(kFixedSize);
    // Levels L0 to L20; each of L0 to L19 holds a file and two links to the next level, so
    // 2^20 paths lead from L0 to L20. The program starts in L0.
    constexpr int kLevels = 20;
    for (int k = 0; k <= kLevels; ++k) {
        const std::string level = joined("L", std::to_string(k));
        fx.file(level + "/f" + std::to_string(k), 1);
        if (k == kLevels) break;
        for (const char* name : {"a", "b"})
            fs::create_directory_symlink("../L" + std::to_string(k + 1),
                                         fx.start() / level / name);
    }
    fx.start_in(fx.start() / "L0");
    // The pointer moves off the tool ribbon, so the rows show the list alone.
    const HeadlessResult r = run_guarded(fx, "wait 2\nmouse 1 1\nwait 0.1\ndump\ntitle\n");
    ASSERT_EQ(r.status, 0) << r.out.substr(0, 2000);

    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_GE(lines.size(), 50u);
    const std::string start = shown_path(fx.start());
    EXPECT_EQ(lines.back(), "Brimlow, 186x49, revision 7+++; Directory: " + start);
    // The list of L0: ".", "..", f0 and the two links, then the trailer.
    int files = 0, directories = 0;
    bool path_shown = false;
    for (size_t i = 0; i < 48; ++i) {
        const std::string row = trimmed(lines[i]);
        files += row.rfind(" FILE.....", 0) == 0 && row.size() > 58 && row.substr(58) == "f0";
        directories += row.rfind(" DIRECTORY", 0) == 0;
        path_shown |= row == "Path:        " + start;
    }
    EXPECT_EQ(files, 1);
    EXPECT_EQ(directories, 4);
    EXPECT_TRUE(path_shown);

    // The echo: 21 directories (down one link per level), the 21 files once each, and the
    // 20 links met again.
    const std::vector<std::string> echo = lines_of(r.stdout);
    EXPECT_EQ(echo.size(), 21u + 21u + 20u);
    for (int k = 0; k <= kLevels; ++k) {
        const std::string name = "/f" + std::to_string(k);
        int named = 0;
        for (const std::string& line : echo)
            named += line.rfind("FILE:", 0) == 0 && line.size() > name.size() &&
                     line.compare(line.size() - name.size(), name.size(), name) == 0;
        EXPECT_EQ(named, 1) << name;
    }
    expect_each_directory_once(r.stdout);
}

// Starts the program in a directory of /sys (how long that takes is bench_scan's to measure).
void start_in_sys(const fs::path& dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec) || fs::is_empty(dir, ec))
        GTEST_SKIP() << dir << " is not there to walk";
    Fixture fx;
    fx.config(kFixedSize);
    fx.start_in(dir);
    const HeadlessResult r = run_guarded(fx, "wait 2\ntitle\n");
    ASSERT_EQ(r.status, 0) << r.out.substr(0, 2000);
    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Brimlow, 186x49, revision 7+++; Directory: " + shown_path(dir));
    expect_each_directory_once(r.stdout);
}

TEST(WalkOnce, StartInSysClassEnds) { start_in_sys("/sys/class"); }

TEST(WalkOnce, StartInSysEnds) { start_in_sys("/sys"); }

}  // namespace
}  // namespace brimlow::testing
