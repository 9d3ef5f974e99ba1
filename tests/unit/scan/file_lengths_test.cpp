// File lengths by path: regular files' lengths through links, 0 for everything else and for
// what cannot be read; read afresh at every lookup, whichever directories are held open.
#include "scan/file_lengths.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/unit/scan/temp_tree.h"

namespace {

using scan_test::TempTree;

int open_descriptors() {
    int n = 0;
    for (int fd = 0; fd < 4096; ++fd)
        if (fcntl(fd, F_GETFD) != -1) ++n;
    return n;
}

TEST(FileLengths, RegularFilesFollowingLinksEverythingElseZero) {
    TempTree t;
    t.dir("d");
    t.dir("d/sub");
    t.file("d/f", 1234);
    t.file("d/empty", 0);
    t.file("d/large", int64_t{5} << 30);  // sparse, past 32 bits
    t.file("d/sub/g", 77);
    t.link("d/link", t.path("d/f"));
    t.link("d/relative", "sub/g");
    t.link("d/to-dir", "sub");
    t.link("d/to-nothing", "missing");
    t.link("d/loop", "loop");
    t.fifo("d/fifo");
    t.socket("d/socket");
    const bool device = t.device("d/device");
    struct Case {
        std::string path;
        int64_t length;
    };
    const std::vector<Case> cases = {
        {t.path("d/f"), 1234},          {t.path("d/empty"), 0},
        {t.path("d/large"), int64_t{5} << 30},
        {t.path("d/sub/g"), 77},        {t.path("d/link"), 1234},
        {t.path("d/relative"), 77},     {t.path("d/to-dir"), 0},
        {t.path("d/to-nothing"), 0},    {t.path("d/loop"), 0},
        {t.path("d/fifo"), 0},          {t.path("d/socket"), 0},
        {t.path("d/sub"), 0},           {t.path("d/missing"), 0},
        {t.path("d/f/inside"), 0},      {t.path("missing/f"), 0},
        {t.path("d/sub/../f"), 1234},   {"/dev/null", 0},
        {device ? t.path("d/device") : "/dev/zero", 0},
    };
    // Twice over, so the second round reads through the directories the first opened.
    scan::FileLengths lengths;
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases) EXPECT_EQ(lengths.length(c.path), c.length) << c.path;
}

// More directories than stay open, taken in turns that keep replacing them: every lookup is
// the file's own status, and the directories close with the object.
TEST(FileLengths, ManyDirectoriesInTurnAndChangesSinceTheLastLookup) {
    TempTree t;
    constexpr int kDirectories = 40;
    for (int d = 0; d < kDirectories; ++d) {
        t.dir("d" + std::to_string(d));
        t.file("d" + std::to_string(d) + "/f", 100 + d);
    }
    const int before = open_descriptors();
    {
        scan::FileLengths lengths;
        const auto file = [&](int d) { return t.path("d" + std::to_string(d) + "/f"); };
        // In order, in reverse, by strides that revisit a directory after 15, 16 and 17 others.
        std::vector<int> order;
        for (int d = 0; d < kDirectories; ++d) order.push_back(d);
        for (int d = kDirectories - 1; d >= 0; --d) order.push_back(d);
        for (int stride : {16, 17, 18})
            for (int k = 0; k < 3 * kDirectories; ++k) order.push_back(k * stride % kDirectories);
        for (int d : order) ASSERT_EQ(lengths.length(file(d)), 100 + d) << d;
        EXPECT_LE(open_descriptors(), before + 16);

        // A file that changed or went since the last lookup in its directory, held open.
        ASSERT_EQ(truncate(file(39).c_str(), 5000), 0);
        EXPECT_EQ(lengths.length(file(39)), 5000);
        ASSERT_EQ(unlink(file(39).c_str()), 0);
        EXPECT_EQ(lengths.length(file(39)), 0);
        t.file("d39/f", 12);
        EXPECT_EQ(lengths.length(file(39)), 12);
    }
    EXPECT_EQ(open_descriptors(), before);
}

// Where not one descriptor is free (a low hard limit of open files), no directory can be held
// open: every length is read by the file's full path all the same, and again once descriptors
// are free.
TEST(FileLengths, NoDescriptorFreeStillGivesEveryLength) {
    TempTree t;
    std::vector<std::string> paths;
    for (int d = 0; d < 20; ++d) {
        t.dir("d" + std::to_string(d));
        t.file("d" + std::to_string(d) + "/f", 100 + d);
        paths.push_back(t.path("d" + std::to_string(d) + "/f"));
    }
    const auto said = scan_test::text_from_child([&] {
        const struct rlimit low = {64, 64};
        if (setrlimit(RLIMIT_NOFILE, &low) != 0) _exit(3);
        std::vector<int> taken;
        for (int fd; (fd = dup(STDERR_FILENO)) >= 0;) taken.push_back(fd);
        scan::FileLengths lengths;
        int64_t sum = 0;
        for (const std::string& path : paths) sum += lengths.length(path);
        for (int fd : taken) close(fd);
        for (const std::string& path : paths) sum += lengths.length(path);
        return std::to_string(sum);
    });
    ASSERT_TRUE(said.has_value());
    EXPECT_EQ(*said, std::to_string(2 * (20 * 100 + 190)));
}

// Relative paths, and directories without the permissions a lookup needs, in a child process
// that has no right to override them (user "nobody" when this process runs as root).
TEST(FileLengths, RelativePathsAndDirectoriesWithoutSearchPermission) {
    TempTree t;
    t.dir("open");
    t.file("open/f", 7);
    t.dir("locked");  // no permission at all
    t.file("locked/f", 8);
    t.dir("listable");  // names can be read, nothing reached through it
    t.file("listable/f", 9);
    ASSERT_EQ(chmod(t.root().c_str(), 0755), 0);
    ASSERT_EQ(chmod(t.path("locked").c_str(), 0), 0);
    ASSERT_EQ(chmod(t.path("listable").c_str(), 0444), 0);
    const auto said = scan_test::text_from_child([&] {
        if (geteuid() == 0) {
            const gid_t nogroup = 65534;
            if (setgroups(0, nullptr) != 0 || setresgid(nogroup, nogroup, nogroup) != 0 ||
                setresuid(65534, 65534, 65534) != 0)
                _exit(3);
        }
        if (chdir(t.path("open").c_str()) != 0) _exit(5);
        scan::FileLengths lengths;
        std::string out;
        for (const std::string& path :
             {t.path("open/f"), t.path("locked/f"), t.path("listable/f"), t.path("open/f"),
              std::string("f"), std::string("../open/f"), std::string("../locked/f"),
              std::string("./f")})
            out += std::to_string(lengths.length(path)) + " ";
        return out;
    });
    if (!said) GTEST_SKIP() << "cannot look up as an unprivileged user";
    EXPECT_EQ(*said, "7 0 0 7 7 7 0 7 ");
}

}  // namespace
