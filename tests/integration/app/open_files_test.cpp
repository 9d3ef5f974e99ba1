// A hard limit of open files the program cannot raise (a container's, a service unit's): the
// walks lose no directory to it, take none for a file, and where not one descriptor is free,
// the tree views say how many directories they left out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "scan/parallel.h"
#include "scan/workers.h"
#include "tests/integration/app/harness.h"

namespace brimlow::testing {
namespace {

constexpr size_t kRows = 49;  // 48 list rows and the status row

const std::string kDoubleLShift =
    "down LShift\nwait 0.05\nup LShift\nwait 0.15\ndown LShift\nwait 0.05\nup LShift\nwait 1.5\n";
const std::string kDoubleRShift =
    "down RShift\nwait 0.05\nup RShift\nwait 0.15\ndown RShift\nwait 0.05\nup RShift\nwait 1.5\n";
// The TreeFILE view and the TreeDIRECTORY view, each dumped with its state.
const std::string kBothTreeViews =
    "mouse 1 1\nwait 0.1\n" + kDoubleLShift + "dump\nstate\n" + kDoubleRShift + "dump\nstate\n";

// Sets the driver's soft and hard limits of open files to `limit` (in the child, before exec).
void limit_open_files(rlim_t limit) {
    const struct rlimit low = {limit, limit};
    setrlimit(RLIMIT_NOFILE, &low);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', start)) {
        lines.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    return lines;
}

// The chain of the report: 250 directories "a" below the start, "leaf.txt" at the bottom. Under
// hard limits of 64 and 48 open files, and exactly at the walks' reserve for this machine's
// helpers and one below it, the echo and both tree views are those of a run without a limit:
// 252 echo lines, every directory a "FLDR:" line, the leaf the one "FILE:" line.
TEST(OpenFiles, AChain250DeepGivesTheSameEchoAndTreeViewsUnderLowHardLimits) {
    Fixture fx;
    fx.config("\n186\n48\n");
    std::string chain;
    for (int level = 0; level < 250; ++level) chain += (level == 0 ? "a" : "/a");
    fx.file(chain + "/leaf.txt", 5, 1700000000);

    const std::string script = "wait 2\n" + kBothTreeViews;
    const HeadlessResult free = fx.run(script, RunOptions{});
    ASSERT_EQ(free.status, 0);
    const std::vector<std::string> echo = lines_of(free.stdout);
    ASSERT_EQ(echo.size(), 252u) << free.stdout;
    for (size_t i = 0; i + 1 < echo.size(); ++i) EXPECT_EQ(echo[i].rfind("FLDR:", 0), 0u) << i;
    EXPECT_EQ(echo.back(), "FILE:" + (fx.start() / chain / "leaf.txt").string());
    ASSERT_EQ(state_lines(free).size(), 2u) << free.out;
    EXPECT_EQ(item(state_lines(free)[1], "FILECOUNT"), "251");

    const int reserve =
        scan::descriptor_reserve(scan::Workers::helpers_for(scan::Workers::affinity_cpus()));
    for (const int limit : {64, 48, reserve, reserve - 1}) {
        SCOPED_TRACE("a hard limit of " + std::to_string(limit) + " open files");
        RunOptions options;
        options.before_start = [limit] { limit_open_files(static_cast<rlim_t>(limit)); };
        const HeadlessResult limited = fx.run(script, options);
        EXPECT_EQ(limited.status, 0);
        EXPECT_EQ(limited.stdout, free.stdout);
        ASSERT_EQ(state_lines(limited).size(), 2u) << limited.out;
        for (size_t view = 0; view < 2; ++view)
            for (const char* key : {"FILECOUNT", "TREEDUMPPOOLFLAG", "TREEDUMPPOOL_DIRONLYFLAG"})
                EXPECT_EQ(item(state_lines(limited)[view], key), item(state_lines(free)[view], key))
                    << "view " << view << ", " << key;
        const std::vector<Frame> f = limited.frames(kRows), expected = free.frames(kRows);
        ASSERT_EQ(f.size(), 2u);
        for (size_t view = 0; view < 2; ++view)
            for (size_t row = 0; row < kRows; ++row)
                EXPECT_EQ(f[view][row], expected[view][row]) << "view " << view << ", row " << row;
    }
}

// Not one descriptor free: the driver's limit leaves it the one descriptor of its output file.
// Brimlow.ini cannot be read (the default size, and the resize wait a typed key ends), the
// listing cannot open the start folder (its list has "..", and start-up says why, so the tree
// is not read). Each toggle's walk cannot open its walk path: no line, and both tree views and
// the status row say that one directory was left out.
TEST(OpenFiles, WhereNoDescriptorIsFreeTheTreeViewsSayWhatWasLeftOut) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' type checks need a free descriptor themselves";
#endif
    Fixture fx;
    fx.file("a/leaf.txt", 5);
    RunOptions options;
    options.before_start = [] {
        // The fonts' messages (they cannot be opened either) go nowhere.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        close(null);
        // Every descriptor below the limit held but the last, which the output file takes.
        rlim_t first_free = 0;
        while (fcntl(static_cast<int>(first_free), F_GETFD) != -1) ++first_free;
        limit_open_files(first_free + 1);
    };
    const HeadlessResult r = fx.run("wait 2\ntype x\nwait 1\n" + kBothTreeViews, options);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.stdout, "");  // no echo: the tree was not read at start-up
    const std::vector<std::string> states = state_lines(r);
    const std::vector<Frame> f = r.frames(kRows);
    ASSERT_EQ(states.size(), 2u) << r.out;
    ASSERT_EQ(f.size(), 2u);
    const std::string note =
        "1 directory was left out: the limit of open files left no descriptor to open it";
    for (size_t view = 0; view < 2; ++view) {
        SCOPED_TRACE("view " + std::to_string(view));
        EXPECT_EQ(item(states[view], "DIRORTREE_FLAG"), "0");
        EXPECT_EQ(item(states[view], "FILECOUNT"), "1");
        EXPECT_EQ(trimmed(f[view][0]), " Empty List");
        EXPECT_EQ(trimmed(f[view][2]), " " + note + ".");
        EXPECT_NE(f[view][kRows - 1].find("'; " + note + ";"), std::string::npos)
            << f[view][kRows - 1];
    }
}

}  // namespace
}  // namespace brimlow::testing
