// The program in a terminal over SSH (ssh -t to an sshd the test starts on the loopback address)
// in a tree of 100,000 entries: what a page of the full list and an idle second cost on the
// connection, counted on the wire (a byte-counting relay as the client's ProxyCommand), and the
// screen the same as the headless driver's.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/e2e/terminal/sshd.h"
#include "tests/integration/terminal/steps.h"

namespace brimlow::testing {
namespace {

TEST(OverSsh, APageOfAFullListAndAnIdleSecondCostFewBytes) {
    if (!fs::exists("/usr/sbin/sshd") || !fs::exists("/usr/bin/ssh")) GTEST_SKIP() << "no ssh";
    Fixture fx;
    fx.config(kConfig);
    // 100,000 entries: 100 folders of 999 files.
    for (int d = 0; d < 100; ++d) {
        const fs::path folder = fx.start() / "tree" / ("folder" + std::to_string(d));
        fs::create_directories(folder);
        for (int f = 0; f < 999; ++f)
            std::ofstream(folder / ("file" + std::to_string(f) + ".dat")) << "x";
    }
    fx.start_in(fx.start() / "tree");
    const std::vector<Step> tree = {double_tap("LShift"), wait(3)};
    std::vector<Step> paged = tree;
    for (int i = 0; i < 5; ++i) paged.push_back(tap("PgDn"));
    const ExpectedScreen want = headless(fx, paged);

    Sshd sshd(fx.home() / "ssh");
    ASSERT_TRUE(sshd.ready()) << "sshd did not start";
    const fs::path log = fx.home() / "counts";
    PtyTerminal t(
        sshd.ssh("cd '" + fx.start().string() + "' && exec '" + install(fx) + "' --terminal", log),
        fx.start(), {});
    ASSERT_TRUE(t.wait_for([&] { return done_shown(t); }, 60));
    t.settle(1);
    play(t, tree, true);
    ASSERT_TRUE(t.wait_for([&] { return done_shown(t); }, 60));
    t.settle(1);

    // Idle, after the first second: at most 1 KB a second each way.
    const Bytes idle_start = read_counts(log);
    t.settle(3, 3);
    const Bytes idle_end = read_counts(log);
    EXPECT_LE((idle_end.down - idle_start.down) / 3, 1024u);
    EXPECT_LE((idle_end.up - idle_start.up) / 3, 1024u);

    // Each PgDn of the full list: at most 64 KB.
    for (int i = 0; i < 5; ++i) {
        const Bytes before = read_counts(log);
        const std::string top = t.row_text(1);
        play(t, {tap("PgDn")}, true);
        t.settle(0.5);
        const Bytes after = read_counts(log);
        EXPECT_LE(after.down - before.down, 64u * 1024) << "PgDn " << i + 1;
        EXPECT_NE(t.row_text(1), top) << "the next page is shown";
    }
    EXPECT_EQ(differences(t, want), "");
    t.send("\x1b[57442;5u\x1b[113;5u");
    EXPECT_TRUE(t.wait_exit(15).has_value());
}

}  // namespace
}  // namespace brimlow::testing
