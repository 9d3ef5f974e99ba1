// Mends of faults found earlier, each on a fixture made at test time: Enter on a directory that
// cannot be listed (unreadable, gone, its path too long) or a file that cannot be opened,
// some changed under the program's feet (while the driver is held at a pause, the program
// running without the rights that override permissions), hex offsets past 4 GiB,
// the torus readouts on a narrow window, and a resize to an unusably small window during the
// start-up wait.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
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

std::string row_starting(const Frame& f, const std::string& head) {
    for (const std::string& row : f)
        if (row.rfind(head, 0) == 0) return trimmed(row);
    return "";
}

// The working directory and the files a process holds open.
std::string cwd_of(pid_t pid) {
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/cwd").string();
}

// The row (0-based) of the list line whose name starts with `prefix`, or -1.
int row_named_from(const Frame& f, const std::string& prefix) {
    for (size_t i = 0; i + 1 < f.size(); ++i)
        if (trimmed(f[i]).size() > 58 && trimmed(f[i]).compare(58, prefix.size(), prefix) == 0)
            return static_cast<int>(i);
    return -1;
}

// Enter on the directory at `row` of the first page cannot list it: the program stays where
// it was (working directory, path, title, the list with its cursor line and window, in the
// frame and the state) and the status row's done message gives `reason`. `change` runs while
// the driver is held just before Enter. A name past 40 bytes shows as its first 37 and "...".
void expect_enter_stays(const Fixture& fx, int row, const std::string& name,
                        const std::function<void()>& change, const std::string& reason) {
    const std::string start = shown_path(fx.start());
    std::vector<std::string> cwd;
    RunOptions options;
    options.without_override = true;
    options.at_pause = [&](pid_t pid) {
        if (cwd.empty() && change) change();
        cwd.push_back(cwd_of(pid));
    };
    const HeadlessResult r = fx.run("wait 1\nmouse 1 1\nwait 0.1\n" + down_to(row) +
                                        "title\nstate\ndump\npause\ntap Enter\nwait 1\npause\n"
                                        "title\nstate\ndump\n",
                                    options);
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(cwd.size(), 2u) << "the driver did not reach both pauses\n" << r.out;
    EXPECT_EQ(cwd[1] + "/", start);
    const std::vector<std::string> titles = titles_of(r), states = state_lines(r);
    const std::vector<Frame> f = r.frames(kRows);
    ASSERT_EQ(titles.size(), 2u);
    ASSERT_EQ(states.size(), 2u);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(titles[1], titles[0]);
    EXPECT_EQ(titles[0].substr(titles[0].size() - start.size()), start);
    EXPECT_EQ(item(states[1], "path"), start);
    for (const char* key : {"CURRENTLINE", "FILE_FRAME_Y", "CRY", "FILECOUNT", "DIRORTREE_FLAG"})
        EXPECT_EQ(item(states[1], key), item(states[0], key)) << key;
    for (size_t i = 0; i + 1 < kRows; ++i) EXPECT_EQ(f[1][i], f[0][i]) << "row " << i;
    const std::string shown = name.size() > 40 ? name.substr(0, 37) + "..." : name;
    EXPECT_NE(f[1][kRows - 1].find("LastKeyMouseInput: Enter released; Cannot read DIRECTORY " +
                                   shown + ": " + reason + ";"),
              std::string::npos)
        << f[1][kRows - 1];
}

// Enter on a directory that may be entered but not read (mode 311), from the start or since
// the list was read, or read but not entered (mode 644): the program stays in the directory
// it came from and says why.
TEST(Mends, EnterOnAnUnreadableDirectoryStaysWhereItWas) {
    if (!permissions_hold_without_override())
        GTEST_SKIP() << "the driver cannot run without the capabilities that override "
                        "permissions here, so no directory is unreadable to it";
    struct Case {
        const char* what;
        mode_t mode;
        bool since_the_listing;
    };
    for (const Case& c : {Case{"mode 311 from the start", 0311, false},
                          Case{"lost its read permission after the listing", 0311, true},
                          Case{"mode 644: read, but not entered", 0644, false}}) {
        SCOPED_TRACE(c.what);
        Fixture fx;
        fx.config(kConfig);
        fx.file("sub/inner.txt", 1);
        fx.file("a.txt", 1);
        const fs::path sub = fx.start() / "sub";
        if (!c.since_the_listing) chmod(sub.c_str(), c.mode);
        const int row = row_of(fx, "sub", "wait 1\n", kRows);
        ASSERT_GE(row, 0);
        expect_enter_stays(
            fx, row, "sub",
            [&] {
                chmod(sub.c_str(), c.mode);
                fx.file("fresh.txt", 5);  // not listed: the list stays as it was
            },
            "permission denied");
        chmod(sub.c_str(), 0755);
    }
}

// Enter on a directory that vanished, or became a file, after the list was read.
TEST(Mends, EnterOnADirectoryThatIsGoneStaysWhereItWas) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> change;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"vanished", [](const fs::path& d) { fs::remove_all(d); }, "it is gone"},
        {"replaced by a file",
         [](const fs::path& d) {
             fs::remove_all(d);
             std::ofstream(d) << "now a file";
         },
         "it is no longer a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture fx;
        fx.config(kConfig);
        fx.file("sub/inner.txt", 1);
        fx.file("a.txt", 1);
        const int row = row_of(fx, "sub", "wait 1\n", kRows);
        ASSERT_GE(row, 0);
        expect_enter_stays(
            fx, row, "sub",
            [&] {
                c.change(fx.start() / "sub");
                fx.file("fresh.txt", 5);
            },
            c.reason);
    }
}

// A start in a folder that may be entered but not listed: the list still has "..", the status
// row says why in Enter's words (`reason`; no tree is read, so nothing is echoed), and Enter on
// ".." lists the parent. `change` makes the start folder so: before the run (`before_run`), or
// after the driver entered it and before the listing, while the driver is held at its first
// pause.
void expect_start_shows_the_way_up(const std::function<void(const fs::path&)>& change,
                                   bool before_run, const std::string& reason) {
    Fixture fx;
    fx.config(kConfig);
    fx.file("a.txt", 1);
    fx.dir("sub");
    const fs::path start = fx.start();
    const std::string path = shown_path(start), parent = shown_path(start.parent_path());
    if (before_run) change(start);
    RunOptions options;
    options.without_override = true;
    int pauses = 0;
    options.at_pause = [&](pid_t) {
        if (pauses++ == 0 && !before_run) change(start);
    };
    const HeadlessResult r =
        fx.run("pause\nwait 1\ndump\nstate\ntap Enter\nwait 1\ndump\nstate\n", options);
    if (fs::exists(start)) chmod(start.c_str(), 0755);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(r.stdout, "");
    const std::vector<std::string> states = state_lines(r);
    const std::vector<Frame> f = r.frames(kRows);
    ASSERT_EQ(states.size(), 2u) << r.out;
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(item(states[0], "path"), path);
    EXPECT_EQ(item(states[0], "FILECOUNT"), "6");  // "..", an empty line, four trailer lines
    EXPECT_EQ(row_named_from(f[0], ".."), 0);
    EXPECT_EQ(f[0][2].rfind("Path:        " + path + " ", 0), 0u) << f[0][2];
    EXPECT_NE(f[0][kRows - 1].find("LastKeyMouseInput: Cannot read DIRECTORY start: " + reason +
                                   ";"),
              std::string::npos)
        << f[0][kRows - 1];
    // Enter on "..": the parent, listed, with the start folder in it unless it went.
    EXPECT_EQ(item(states[1], "path"), parent);
    EXPECT_NE(f[1][kRows - 1].find("LastKeyMouseInput: Enter released;"), std::string::npos)
        << f[1][kRows - 1];
    EXPECT_EQ(row_named_from(f[1], "start") >= 0, fs::exists(start));
}

// As an unprivileged user: mode 311 from the start; mode 0 or 644 once the driver is in it.
TEST(Mends, AStartInAFolderThatCannotBeReadShowsTheWayUp) {
    if (!permissions_hold_without_override())
        GTEST_SKIP() << "the driver cannot run without the capabilities that override "
                        "permissions here, so no directory is unreadable to it";
    for (const mode_t mode : {0311, 0, 0644}) {
        SCOPED_TRACE("mode " + std::to_string(mode >> 6) + std::to_string((mode >> 3) & 7) +
                     std::to_string(mode & 7));
        expect_start_shows_the_way_up([mode](const fs::path& d) { chmod(d.c_str(), mode); },
                                      mode == 0311, "permission denied");
    }
}

// The start folder removed once the driver is in it, before the listing.
TEST(Mends, AStartInAFolderRemovedBeforeTheListingShowsTheWayUp) {
    expect_start_shows_the_way_up([](const fs::path& d) { fs::remove_all(d); }, false,
                                  "it is gone");
}

// The start folder's permissions taken away between the listing and the walk: the list
// stays as it was read, and Enter on its ".." still lists the parent.
TEST(Mends, AStartFolderThatLosesItsPermissionsBeforeTheWalkKeepsItsList) {
    if (!permissions_hold_without_override())
        GTEST_SKIP() << "the driver cannot run without the capabilities that override "
                        "permissions here, so no directory is unreadable to it";
    Fixture fx;
    fx.config(kConfig);
    fx.file("a.txt", 1);
    const fs::path start = fx.start();
    const int up = row_of(fx, "..", "wait 1\n", kRows);
    ASSERT_GE(up, 0);
    RunOptions options;
    options.without_override = true;
    options.at_pause = [&](pid_t) { chmod(start.c_str(), 0311); };
    const HeadlessResult r = fx.run("after-work listing 1000000\npause\nwait 1\ndump\nstate\n" +
                                        down_to(up) + "tap Enter\nwait 1\nstate\n",
                                    options);
    chmod(start.c_str(), 0755);
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> states = state_lines(r);
    const std::vector<Frame> f = r.frames(kRows);
    ASSERT_EQ(states.size(), 2u) << r.out;
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(item(states[0], "FILECOUNT"), "8");  // ".", "..", "a.txt" and the trailer
    EXPECT_GE(row_named_from(f[0], "a.txt"), 0);
    EXPECT_EQ(item(states[1], "path"), shown_path(start.parent_path()));
}

// In a directory whose path is 3,994 bytes long: a child of a 100-byte name would make the
// program's path (with its final "/" and NUL) 4,097 bytes, one past the 4,096 the listing can
// open, and one of 255 far past it: Enter stays, saying so. One of 99 bytes makes exactly
// 4,096: entered, its empty list shows "." and "..", the title names it.
TEST(Mends, EnterPastTheLongestPathStaysWhereItWas) {
    Fixture probe;
    const fs::path deep = directory_of_length(probe.start(), 3994);
    const std::string fits(99, 'f'), one_past(100, 'o'), far_past(255, 'x');
    {
        // Relative to the directory: two of the paths are past what a path may name.
        const int fd = open(deep.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(fd, 0);
        for (const std::string& name : {fits, one_past, far_past})
            ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
        close(fd);
    }
    Fixture fx;
    fx.config(kConfig);
    fx.start_in(deep);
    const std::string start = shown_path(deep);
    ASSERT_EQ(start.size(), 3995u);
    const std::vector<Frame> first = fx.run("wait 1\nmouse 1 1\nwait 0.1\ndump\n").frames(kRows);
    ASSERT_EQ(first.size(), 1u);
    for (const std::string& name : {one_past, far_past}) {
        SCOPED_TRACE(name.size());
        const int row = row_named_from(first[0], name.substr(0, 20));
        ASSERT_GE(row, 0) << first[0][0];
        expect_enter_stays(fx, row, name, nullptr, "its path would pass 4,096 bytes");
    }
    const int row = row_named_from(first[0], fits.substr(0, 20));
    ASSERT_GE(row, 0);
    const HeadlessResult r = fx.run("wait 1\nmouse 1 1\nwait 0.1\n" + down_to(row) +
                                    "tap Enter\nwait 1\ntitle\nstate\ndump\n");
    const std::vector<std::string> titles = titles_of(r), states = state_lines(r);
    const std::vector<Frame> f = r.frames(kRows);
    ASSERT_EQ(titles.size(), 1u);
    ASSERT_EQ(states.size(), 1u);
    ASSERT_EQ(f.size(), 1u);
    const std::string inside = start + fits + "/";
    ASSERT_EQ(inside.size() + 1, 4096u);
    EXPECT_EQ(titles[0], kTitle + inside);
    EXPECT_EQ(item(states[0], "path"), inside);
    std::vector<std::string> names;
    for (size_t i = 0; i + 1 < kRows; ++i)
        if (f[0][i].rfind(" DIRECTORY", 0) == 0) names.push_back(trimmed(f[0][i]).substr(58));
    EXPECT_EQ(names, (std::vector<std::string>{".", ".."}));
    EXPECT_NE(f[0][kRows - 1].find("LastKeyMouseInput: Enter released;"), std::string::npos);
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
