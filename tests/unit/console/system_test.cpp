#include "console/system.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <iostream>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "console/console.h"
#include "console/font.h"
#include "console/null_backend.h"

namespace console {
namespace {

namespace fs = std::filesystem;

class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("brimlow-sys-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string write(const std::string& name, const std::string& bytes) {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    fs::path dir_;
};

TEST_F(TempDir, BinaryReadsPastTheEndAreZeros) {
    const int32_t f = OpenBinary(write("b.bin", "ABCDE"));
    ASSERT_GT(f, 2);
    EXPECT_EQ(FileLength(f), 5);
    char buf[8];
    EXPECT_EQ(ReadAt(f, 3, buf, 8), 2);
    EXPECT_EQ(std::string(buf, 8), std::string("DE\0\0\0\0\0\0", 8));
    EXPECT_EQ(ReadAt(f, 100, buf, 4), 0);
    EXPECT_EQ(std::string(buf, 4), std::string(4, '\0'));
    // Truncated while open: the number stays valid and reads zeros.
    fs::resize_file(dir_ / "b.bin", 0);
    buf[0] = 'x';
    EXPECT_EQ(ReadAt(f, 0, buf, 2), 0);
    EXPECT_EQ(buf[0], '\0');
    CloseFile(f);
    EXPECT_EQ(OpenBinary(dir_.string()), 0);  // a directory is not a file
    EXPECT_EQ(OpenBinary((dir_ / "missing").string()), 0);
    ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(OpenBinary((dir_ / "pipe").string()), 0);  // refused at once, never waits
}

TEST_F(TempDir, LineInputDropsLineEnds) {
    LineFile f;
    ASSERT_TRUE(f.open(write("l.txt", "V\r\n120\n\nlast")));
    std::string line;
    std::vector<std::string> lines;
    while (f.read_line(line)) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"V", "120", "", "last"}));
    EXPECT_TRUE(FileExists((dir_ / "l.txt").string()));
    EXPECT_FALSE(FileExists(dir_.string()));
}

TEST_F(TempDir, FoldersAtLaunch) {
    const std::string before = CurrentDir();
    launch_folders(dir_.string(), "/tmp");
    EXPECT_EQ(CurrentDir(), fs::canonical(dir_).string());
    EXPECT_EQ(StartDir(), "/tmp");
    EXPECT_FALSE(ChangeDir((dir_ / "nope").string()));
    ASSERT_TRUE(ChangeDir(before));
}

long resident_pages() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident;
}

TEST(Memory, AReservationCostsNothingUntilWritten) {
    const int64_t five_gb = int64_t{5} << 30;
    const long before = resident_pages();
    char* pool = MemNew(five_gb);
    ASSERT_NE(pool, nullptr);
    EXPECT_LT(resident_pages() - before, 256);  // well under a megabyte
    pool[five_gb - 1] = 1;                      // the far end is usable
    pool[0] = 2;
    EXPECT_EQ(pool[five_gb - 1] + pool[0], 3);
    MemFree(pool, five_gb);
}

TEST(Memory, AFailedReservationEndsTheProgramWithAStatus) {
    try {
        MemNew(int64_t{1} << 62);
        FAIL() << "a 4 EB reservation succeeded";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.status, 1);
    }
    EXPECT_THROW(MemNew(0), ProgramExit);
}

TEST_F(TempDir, FontsThatAreMissingEmptyOrNotFontsDoNotLoad) {
    EXPECT_FALSE(Font::load((dir_ / "missing.ttf").string(), 16));
    EXPECT_FALSE(Font::load(write("empty.ttf", ""), 16));
    EXPECT_FALSE(Font::load(write("text.ttf", "this is not a font at all"), 16));
    auto vga = Font::load("/usr/share/fonts/pc/Px_IBM_VGA8.ttf", 32);
    ASSERT_TRUE(vga);
    EXPECT_EQ(vga->width(), 16);
    EXPECT_EQ(vga->height(), 32);
    // Every byte has a glyph: the full block is solid, the blank empty.
    const uint8_t* block = vga->glyph(219);
    EXPECT_TRUE(std::all_of(block, block + 16 * 32, [](uint8_t c) { return c == 255; }));
    const uint8_t* blank = vga->glyph(' ');
    EXPECT_TRUE(std::all_of(blank, blank + 16 * 32, [](uint8_t c) { return c == 0; }));
}

TEST_F(TempDir, FontsLoadedSideBySideGetTheHandlesOfLoadingThemOneByOne) {
    const std::string vga = "/usr/share/fonts/pc/Px_IBM_VGA8.ttf";
    const std::vector<Console::FontFile> files = {{vga, 16},
                                                  {(dir_ / "missing.ttf").string(), 16},
                                                  {vga, 32},
                                                  {write("text.ttf", "not a font"), 16},
                                                  {vga, 8}};
    NullBackend one_by_one_backend, side_by_side_backend;
    Console one_by_one(one_by_one_backend), side_by_side(side_by_side_backend);
    std::vector<int32_t> expected;
    for (const Console::FontFile& f : files)
        expected.push_back(one_by_one.LoadFont(f.file, f.size, "MONOSPACE"));
    ASSERT_EQ(expected, (std::vector<int32_t>{1, 0, 2, 0, 3}));
    EXPECT_EQ(side_by_side.LoadFonts(files), expected);
    for (int32_t handle : {1, 2, 3}) {
        const Font& a = one_by_one.font_of(handle);
        const Font& b = side_by_side.font_of(handle);
        ASSERT_EQ(a.width(), b.width());
        ASSERT_EQ(a.height(), b.height());
        EXPECT_TRUE(std::equal(a.glyph(0), a.glyph(255) + a.width() * a.height(), b.glyph(0)))
            << handle;
    }
}

// What standard descriptor `fd` is after open_standard_descriptors: "null" for /dev/null, "pipe
// in" for a read end whose writer is gone (reads end at once), "pipe out" for a write end
// whose reader is gone (writes fail, no signal), "kept" for the descriptor it had before.
std::string standard(int fd, const std::string& before) {
    char target[PATH_MAX] = "";
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) return "closed";
    const std::string now(target, static_cast<size_t>(n));
    if (now == before) return "kept";
    const int flags = fcntl(fd, F_GETFL), mode = flags & O_ACCMODE;
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);  // a pipe end with a live other end never waits
    char byte = 0;
    if (now == "/dev/null") return mode == O_RDWR && read(fd, &byte, 1) == 0 ? "null" : now;
    if (now.rfind("pipe:", 0) != 0) return now;
    if (fd == 0) return mode == O_RDONLY && read(fd, &byte, 1) == 0 ? "pipe in" : now;
    return mode == O_WRONLY && write(fd, "x", 1) == -1 && errno == EPIPE ? "pipe out" : now;
}

// In a child, descriptors 0-2 each a pipe of its own except those `closed`, and /dev/null
// hidden when `no_null` (a private mount of an empty /dev; "skip" where that cannot be had):
// what each standard descriptor is after the call, and whether the next descriptor opened is
// the lowest free one above 2 (nothing else was left open).
std::string after_opening(const std::vector<int>& closed, bool no_null) {
    int report[2];
    if (pipe(report) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        std::signal(SIGPIPE, SIG_IGN);
        std::string result;
        if (no_null && (unshare(CLONE_NEWNS) != 0 ||
                        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                        mount("none", "/dev", "tmpfs", 0, nullptr) != 0))
            result = "skip";
        std::string before[3];
        for (int fd = 0; fd <= 2 && result.empty(); ++fd) {
            int ends[2];
            if (pipe(ends) != 0) _exit(3);
            dup2(ends[0], fd);
            close(ends[0]);
            // Descriptor 0..2 keeps a pipe whose other end stays open too, far from 0-2.
            if (fcntl(ends[1], F_DUPFD, 100 + fd) < 0) _exit(3);
            close(ends[1]);
            char target[PATH_MAX] = "";
            const std::string link = "/proc/self/fd/" + std::to_string(fd);
            const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            before[fd].assign(target, static_cast<size_t>(std::max<ssize_t>(n, 0)));
        }
        if (result.empty()) {
            for (int fd : closed) close(fd);
            int lowest = 3;
            while (fcntl(lowest, F_GETFD) != -1) ++lowest;
            open_standard_descriptors();
            for (int fd = 0; fd <= 2; ++fd)
                result += std::to_string(fd) + " " + standard(fd, before[fd]) + ", ";
            const int next = open("/proc/self/stat", O_RDONLY);
            result += next == lowest ? "nothing else open" : "another descriptor open";
        }
        if (write(report[1], result.data(), result.size()) < 0) _exit(4);
        _exit(0);
    }
    close(report[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    close(report[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return text;
}

TEST(StandardDescriptors, ThoseClosedAreOpenedOnDevNullOrAPipeAndTheRestKept) {
    struct Case {
        std::vector<int> closed;
        bool no_null;
        const char* expected;
    };
    const Case cases[] = {
        {{}, false, "0 kept, 1 kept, 2 kept, nothing else open"},
        {{1}, false, "0 kept, 1 null, 2 kept, nothing else open"},
        {{0, 2}, false, "0 null, 1 kept, 2 null, nothing else open"},
        {{0, 1, 2}, false, "0 null, 1 null, 2 null, nothing else open"},
        // Without /dev/null: each gets the end of a pipe whose other end is closed, also when
        // the new pipe's first end lands on the descriptor meant for the other one.
        {{1}, true, "0 kept, 1 pipe out, 2 kept, nothing else open"},
        {{0}, true, "0 pipe in, 1 kept, 2 kept, nothing else open"},
        {{1, 2}, true, "0 kept, 1 pipe out, 2 pipe out, nothing else open"},
        {{0, 1, 2}, true, "0 pipe in, 1 pipe out, 2 pipe out, nothing else open"},
    };
    for (const Case& c : cases) {
        const std::string result = after_opening(c.closed, c.no_null);
        if (result == "skip") {
            std::cout << "[ SKIPPED ] without /dev/null: no private mount of /dev here\n";
            continue;
        }
        EXPECT_EQ(result, c.expected) << c.closed.size() << " closed, no_null " << c.no_null;
    }
}

TEST(Font, BuiltinFontHasEveryGlyph) {
    const Font& f = Font::builtin();
    EXPECT_EQ(f.width(), 8);
    EXPECT_EQ(f.height(), 16);
    for (int ch : {1, 2, 65, 176, 219, 254}) {
        const uint8_t* g = f.glyph(static_cast<uint8_t>(ch));
        EXPECT_TRUE(std::any_of(g, g + 128, [](uint8_t c) { return c != 0; })) << ch;
    }
}

// The soft limit of open files after raise_open_file_limit, in a child given `soft` and `hard`
// first (a lowered hard limit cannot be raised again), or -1 where they cannot be set.
long long soft_limit_after_raise(rlim_t soft, rlim_t hard) {
    int report[2];
    if (pipe(report) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        long long result = -1;
        struct rlimit limit{soft, hard};
        if (setrlimit(RLIMIT_NOFILE, &limit) == 0) {
            raise_open_file_limit();
            if (getrlimit(RLIMIT_NOFILE, &limit) == 0) result = static_cast<long long>(limit.rlim_cur);
        }
        if (write(report[1], &result, sizeof result) != sizeof result) _exit(4);
        _exit(0);
    }
    close(report[1]);
    long long result = -1;
    if (read(report[0], &result, sizeof result) != sizeof result) result = -1;
    close(report[0]);
    waitpid(child, nullptr, 0);
    return result;
}

TEST(OpenFileLimit, TheSoftLimitIsRaisedToWhatTheWalksNeedWithinTheHardLimit) {
    struct rlimit now;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &now), 0);
    const rlim_t hard = now.rlim_max;  // a child may lower it, never raise it
    const long long goal = hard == RLIM_INFINITY ? kOpenFiles
                                                 : std::min<long long>(kOpenFiles, hard);
    struct Case {
        rlim_t soft, hard;
        long long expected;
    };
    std::vector<Case> cases = {
        {64, hard, goal},  // a low soft limit: up to the goal, or the hard limit below it
        {32, 48, 48},      // a hard limit below the goal: up to it
        {40, 40, 40},      // nothing to raise
    };
    if (hard == RLIM_INFINITY || hard > static_cast<rlim_t>(kOpenFiles) + 1)
        cases.push_back({kOpenFiles + 1, hard, kOpenFiles + 1});  // above the goal: stays
    for (const Case& c : cases)
        EXPECT_EQ(soft_limit_after_raise(c.soft, c.hard), c.expected) << c.soft << " " << c.hard;
}

}  // namespace
}  // namespace console
