// Start-ups in trees where directories are reachable by many paths: a lattice of links made at
// test time, and the system's own /sys, a lattice of device, driver and class links. Each
// start-up must end (the program is killed at a deadline) and walk every directory once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <utility>

#include "harness.h"

extern char** environ;

namespace brimlow::testing {
namespace {

struct TimedRun {
    bool ended = false;  // by itself, before the deadline
    int status = -1;
    double seconds = 0;
    std::string out;     // the script's dumps
    std::string echo;    // the program's standard output
};

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs brimlow-headless on the fixture like Fixture::run, but kills it when it has not ended
// after `deadline` seconds of real time, and says how long it took.
TimedRun run_with_deadline(const Fixture& fx, const std::string& script, double deadline) {
    const fs::path dir = fx.home().parent_path();
    const fs::path script_path = dir / "timed-script.txt", out = dir / "timed-out.txt",
                   echo = dir / "timed-stdout.txt";
    std::ofstream(script_path, std::ios::binary) << script;
    const std::string home = fx.home().string(), start = fx.start().string(),
                      out_text = out.string(), script_text = script_path.string();
    const char* argv[] = {BRIMLOW_HEADLESS, "--home", home.c_str(), "--start", start.c_str(),
                          "--clock", "2024-03-05 10:00:00", "--out", out_text.c_str(),
                          script_text.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, echo.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    TimedRun r;
    pid_t pid;
    const auto t0 = std::chrono::steady_clock::now();
    const int spawned = posix_spawn(&pid, BRIMLOW_HEADLESS, &actions, nullptr,
                                    const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return r;
    int raw = 0;
    for (;;) {
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (waitpid(pid, &raw, WNOHANG) == pid) {
            r.ended = true;
            break;
        }
        if (r.seconds > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &raw, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = read_file(out);
    r.echo = read_file(echo);
    return r;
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
constexpr double kDeadline = 30;

TEST(WalkOnce, LatticeOfLinksStartsAndEchoesEachFileOnce) {
    Fixture fx;
    fx.config(kFixedSize);
    // Levels L0 to L20; each of L0 to L19 holds a file and two links to the next level, so
    // 2^20 paths lead from L0 to L20. The program starts in L0.
    constexpr int kLevels = 20;
    for (int k = 0; k <= kLevels; ++k) {
        const std::string level = "L" + std::to_string(k);
        fx.file(level + "/f" + std::to_string(k), 1);
        if (k == kLevels) break;
        for (const char* name : {"a", "b"})
            fs::create_directory_symlink("../L" + std::to_string(k + 1),
                                         fx.start() / level / name);
    }
    fx.start_in(fx.start() / "L0");
    // The pointer moves off the tool ribbon, so the rows show the list alone.
    const TimedRun r =
        run_with_deadline(fx, "wait 2\nmouse 1 1\nwait 0.1\ndump\ntitle\n", kDeadline);
    ASSERT_TRUE(r.ended) << "still walking after " << r.seconds << " s";
    EXPECT_EQ(r.status, 0);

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
    const std::vector<std::string> echo = lines_of(r.echo);
    EXPECT_EQ(echo.size(), 21u + 21u + 20u);
    for (int k = 0; k <= kLevels; ++k) {
        const std::string name = "/f" + std::to_string(k);
        int named = 0;
        for (const std::string& line : echo)
            named += line.rfind("FILE:", 0) == 0 && line.size() > name.size() &&
                     line.compare(line.size() - name.size(), name.size(), name) == 0;
        EXPECT_EQ(named, 1) << name;
    }
    expect_each_directory_once(r.echo);
}

// Starts the program in a directory of /sys and reports how long the start-up took.
void start_in_sys(const fs::path& dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec) || fs::is_empty(dir, ec))
        GTEST_SKIP() << dir << " is not there to walk";
    Fixture fx;
    fx.config(kFixedSize);
    fx.start_in(dir);
    const TimedRun r = run_with_deadline(fx, "wait 2\ntitle\n", kDeadline);
    std::printf("start-up in %s: %.2f s, %zu echo lines\n", dir.c_str(), r.seconds,
                lines_of(r.echo).size());
    ::testing::Test::RecordProperty("seconds", std::to_string(r.seconds));
    ASSERT_TRUE(r.ended) << "still walking after " << r.seconds << " s";
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Brimlow, 186x49, revision 7+++; Directory: " + shown_path(dir));
    expect_each_directory_once(r.echo);
}

TEST(WalkOnce, StartInSysClassEnds) { start_in_sys("/sys/class"); }

TEST(WalkOnce, StartInSysEnds) { start_in_sys("/sys"); }

}  // namespace
}  // namespace brimlow::testing
