// Mends of faults found earlier, each on a fixture made at test time: Enter on a directory or
// a file that changed under the program's feet (changed while the driver is held at a pause,
// the program running without the rights that override permissions), hex offsets past 4 GiB,
// the torus readouts on a narrow window, and a resize to an unusably small window during the
// start-up wait.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "cells.h"

namespace brimlow::testing {
namespace {

constexpr size_t kRows = 21;                  // 20 list rows and the status row
constexpr const char* kConfig = "\n220\n20\n";  // wide enough for whole hex lines
constexpr const char* kTitle = "Brimlow, 220x20, revision 7+++; Directory: ";

std::vector<std::string> titles_of(const HeadlessResult& r) {
    std::vector<std::string> titles;
    for (const std::string& line : r.lines())
        if (line.rfind("Brimlow, ", 0) == 0) titles.push_back(line);
    return titles;
}

// The list line showing `name` (names start in column 59), or "".
std::string line_named(const Frame& f, const std::string& name) {
    for (size_t i = 0; i + 1 < f.size(); ++i)
        if (trimmed(f[i]).size() > 58 && trimmed(f[i]).substr(58) == name) return trimmed(f[i]);
    return "";
}

std::string row_starting(const Frame& f, const std::string& head) {
    for (const std::string& row : f)
        if (row.rfind(head, 0) == 0) return trimmed(row);
    return "";
}

// The working directory and the files a process holds open.
std::string cwd_of(pid_t pid) {
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/cwd").string();
}

// Enter on a directory that vanished, lost its permission or was replaced by a file after the
// list was read: the working directory, the path, the title and the Path line stay, and the
// listing is read again (it shows a file made at the same time, and what became of the name).
TEST(Mends, EnterOnADirectoryThatChangedUnderfoot) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> change;
        const char* listed_as;  // the type column of the name's line; nullptr: not listed
    };
    const std::vector<Case> cases = {
        {"vanished", [](const fs::path& d) { fs::remove_all(d); }, nullptr},
        {"lost its permission", [](const fs::path& d) { chmod(d.c_str(), 0); }, " DIRECTORY"},
        {"replaced by a file",
         [](const fs::path& d) {
             fs::remove_all(d);
             std::ofstream(d) << "now a file";
         },
         " FILE....."},
    };
    for (const Case& c : cases) {
        Fixture fx;
        fx.config(kConfig);
        fx.file("sub/inner.txt", 1);
        fx.file("a.txt", 1);
        const std::string start = shown_path(fx.start());
        const int row = row_of(fx, "sub", "wait 1\n", kRows);
        ASSERT_GE(row, 0);
        std::vector<std::string> cwd;
        RunOptions options;
        options.without_override = true;
        options.at_pause = [&](pid_t pid) {
            if (cwd.empty()) {
                c.change(fx.start() / "sub");
                fx.file("fresh.txt", 5);
            }
            cwd.push_back(cwd_of(pid));
        };
        const HeadlessResult r =
            fx.run("wait 1\nmouse 1 1\nwait 0.1\n" + down_to(row) +
                       "pause\ntap Enter\nwait 1\npause\ntitle\nstate\ndump\n",
                   options);
        chmod((fx.start() / "sub").c_str(), 0755);
        EXPECT_EQ(r.status, 0) << c.what;
        ASSERT_EQ(cwd.size(), 2u) << c.what << ": the driver did not reach both pauses\n" << r.out;
        EXPECT_EQ(cwd[1] + "/", start) << c.what;
        const std::vector<std::string> titles = titles_of(r), states = state_lines(r);
        const std::vector<Frame> f = r.frames(kRows);
        ASSERT_EQ(titles.size(), 1u) << c.what;
        ASSERT_EQ(states.size(), 1u) << c.what;
        ASSERT_EQ(f.size(), 1u) << c.what;
        EXPECT_EQ(titles[0], kTitle + start) << c.what;
        EXPECT_EQ(item(states[0], "path"), start) << c.what;
        EXPECT_EQ(row_starting(f[0], "Path:"), "Path:        " + start) << c.what;
        EXPECT_NE(f[0][kRows - 1].find("LastKeyMouseInput: Enter released;"), std::string::npos)
            << c.what;
        // Read again: the new file is listed, and the name shows what it is now.
        EXPECT_NE(line_named(f[0], "fresh.txt"), "") << c.what;
        const std::string sub = line_named(f[0], "sub");
        if (c.listed_as == nullptr)
            EXPECT_EQ(sub, "") << c.what;
        else
            EXPECT_EQ(sub.substr(0, 10), c.listed_as) << c.what;
    }
}

// Enter on a file that cannot be opened (no permission, replaced by a FIFO, vanished) after
// another file was viewed: the directory list stays in view with its title, the program does
// not wait on the FIFO, and neither file is left open.
TEST(Mends, EnterOnAFileThatCannotBeOpened) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> change;
    };
    const std::vector<Case> cases = {
        {"no permission", [](const fs::path& f) { chmod(f.c_str(), 0); }},
        {"replaced by a FIFO",
         [](const fs::path& f) {
             fs::remove(f);
             mkfifo(f.c_str(), 0644);
         }},
        {"vanished", [](const fs::path& f) { fs::remove(f); }},
    };
    for (const Case& c : cases) {
        Fixture fx;
        fx.config(kConfig);
        fx.file("a.txt", 100);
        fx.file("b.bin", 100);
        const std::string start = shown_path(fx.start());
        const int a = row_of(fx, "a.txt", "wait 1\n", kRows), b = row_of(fx, "b.bin", "wait 1\n", kRows);
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
        std::vector<std::string> open_files;
        bool changed = false;
        RunOptions options;
        options.without_override = true;
        options.at_pause = [&](pid_t pid) {
            if (!changed) {
                c.change(fx.start() / "b.bin");
                changed = true;
            } else {
                open_files = open_files_of(pid);
            }
        };
        // a.txt in the hex view, back to the directory list, then Enter on b.bin.
        const HeadlessResult r = fx.run(
            "wait 1\nmouse 1 1\nwait 0.1\n" + down_to(a) +
                "tap Enter\nwait 1\ntap Backspace\nwait 1.5\nmouse 1 1\nwait 0.1\n" + down_to(b) +
                "pause\ntitle\ntap Enter\nwait 1\npause\ntitle\nstate\ndump\n",
            options);
        EXPECT_EQ(r.status, 0) << c.what;
        ASSERT_TRUE(changed) << c.what;
        const std::vector<std::string> titles = titles_of(r), states = state_lines(r);
        const std::vector<Frame> f = r.frames(kRows);
        ASSERT_EQ(titles.size(), 2u) << c.what << "\n" << r.out;
        ASSERT_EQ(f.size(), 1u) << c.what;
        EXPECT_EQ(titles[0], kTitle + start) << c.what;  // the directory list before Enter
        EXPECT_EQ(titles[1], titles[0]) << c.what;
        EXPECT_EQ(item(states[0], "DIRORTREE_FLAG"), "-1") << c.what;
        EXPECT_EQ(f[0][0].substr(0, 10), " DIRECTORY") << c.what;
        EXPECT_EQ(row_starting(f[0], "Path:"), "Path:        " + start) << c.what;
        for (const std::string& file : open_files) {
            EXPECT_NE(file, (fs::canonical(fx.start()) / "a.txt").string()) << c.what;
            EXPECT_EQ(file.find("b.bin"), std::string::npos) << c.what;
        }
    }
}

// A sparse file of 4 GiB and 100 bytes: its last line starts at offset 0000000100000040, and
// the bytes written at its end show in that line's hex digits.
TEST(Mends, HexOffsetsPastFourGiB) {
    Fixture fx;
    fx.config(kConfig);
    const fs::path big = fx.start() / "big.iso";
    {
        const int fd = open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const off_t size = (off_t{1} << 32) + 100;
        ASSERT_EQ(ftruncate(fd, size), 0);
        ASSERT_EQ(pwrite(fd, "THE*END", 7, size - 7), 7);
        close(fd);
    }
    const int row = row_of(fx, "big.iso", "wait 1\n", kRows);
    ASSERT_GE(row, 0);
    const HeadlessResult r =
        fx.run("wait 1\nmouse 1 1\nwait 0.1\n" + down_to(row) +
               "tap Enter\nwait 1\ndown LCtrl\ndown End\nwait 0.05\nup End\nup LCtrl\nwait 0.5\n"
               "dump\n");
    const std::vector<Frame> f = r.frames(kRows);
    ASSERT_EQ(f.size(), 1u) << r.out;
    // 2^26 + 2 lines of 64 bytes; the last one holds bytes 2^32 + 64 .. 2^32 + 99.
    EXPECT_EQ(position_of(f[0][kRows - 1]), "Offset: 100%; Line: 67,108,866]");
    std::vector<std::string> offsets;
    for (size_t i = 0; i + 1 < kRows; ++i) offsets.push_back(cells(f[0][i], 195, 16));
    const auto last = std::find(offsets.begin(), offsets.end(), "0000000100000040");
    ASSERT_NE(last, offsets.end()) << f[0][0];
    ASSERT_NE(last, offsets.begin());
    EXPECT_EQ(*(last - 1), "0000000100000000");
    const std::string& line = f[0][static_cast<size_t>(last - offsets.begin())];
    // Bytes 29 to 35 of the record: "THE*END".
    EXPECT_EQ(cells(line, 66 + 2 * 29, 14), "5448452A454E44") << line;
}

// On a window 20 columns wide the torus's two readouts are cut at the list's width: they never
// wrap onto the status row or scroll the screen, and Esc gives the list back as it was.
TEST(Mends, TorusReadoutsAreCutOnANarrowWindow) {
    Fixture fx;
    fx.config("\n20\n20\n");
    for (int i = 0; i < 30; ++i) fx.file("file" + std::to_string(i), 10);
    const std::vector<Frame> f =
        fx.run("wait 2\nmouse 1 1\nwait 0.1\ndump\ntap F12\nwait 0.1\ndump\ntap Esc\nwait 0.5\ndump\n")
            .frames(kRows);
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[1][kRows - 3], "HorSize x VerSize (u");
    EXPECT_EQ(f[1][kRows - 2], "Frames-Per-Second (r");
    EXPECT_EQ(f[1][kRows - 1], f[0][kRows - 1]);  // the status row untouched
    EXPECT_EQ(f[2], f[0]);
}

// During the start-up wait a resize to a window too small to use (under 20 columns, under 5
// list rows) keeps the size the wait began with.
TEST(Mends, ResizeToAnUnusableWindowDuringTheStartUpWaitKeepsTheSize) {
    for (const char* size : {"10 3", "19 40", "100 5"}) {
        Fixture fx;  // no configuration: the resize wait
        const HeadlessResult r = fx.run("wait 4\nresize " + std::string(size) +
                                        "\nwait 0.2\ntap Enter\nwait 1\ntitle\nstate\n");
        const std::vector<std::string> titles = titles_of(r), states = state_lines(r);
        ASSERT_EQ(titles.size(), 1u) << size;
        ASSERT_EQ(states.size(), 1u) << size;
        EXPECT_EQ(titles[0], "Brimlow, 186x49, revision 7+++; Directory: " + shown_path(fx.start()))
            << size;
        EXPECT_EQ(item(states[0], "frame"), "186x49") << size;
    }
}

}  // namespace
}  // namespace brimlow::testing
