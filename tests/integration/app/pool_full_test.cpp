// A tree whose lines do not fit the path pool: the tree list is empty, and the program says
// why and where the pool's size is set, at start-up and when a tree view is walked again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/integration/app/harness.h"
#include "tests/joined.h"

namespace brimlow::testing {
namespace {

constexpr const char* kPoolFull =
    "The path pool (1 GB) is full; the fourth line of Brimlow.ini sets its size in gigabytes";

bool shows(const HeadlessResult& r, const std::string& text) {
    for (const Frame& f : r.frames())
        for (const std::string& row : f)
            if (row.find(text) != std::string::npos) return true;
    return false;
}

TEST(PoolFull, TheReportAndTheStatusRowSayThePoolIsFullAndWhereItsSizeIsSet) {
    Fixture fx;
    fx.config("\n186\n48\n1\n");  // a pool of 1 GB
    // Lines of about 3,900 bytes: a chain of 15 directories with 255-byte names, holding
    // 280,000 links to a few files (a file takes some 65,000), 1.1 GB of lines in all.
    std::string deep;
    for (int level = 0; level < 15; ++level) deep += (level ? "/" : "") + std::string(255, 'd');
    fx.dir(deep);
    const fs::path folder = fx.start() / deep;
    for (int k = 0; k < 5; ++k) fx.file(deep + "/original" + std::to_string(k), 1);
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    for (int i = 0; i < 280000; ++i) {
        const std::string original = "original" + std::to_string(i / 60000);
        ASSERT_EQ(linkat(dir, original.c_str(), dir, std::to_string(i).c_str(), 0), 0);
    }
    close(dir);
    // The echo (about as large as the lines) is not kept.
    fs::create_symlink("/dev/null", fx.home().parent_path() / "stdout.txt");

    // The walks take seconds of the work clock, so their progress shows while the pool fills.
    const HeadlessResult r = fx.run(
        "workrate 100000\ntrace\nwait 2\n"
        "down LShift\nwait 0.05\nup LShift\nwait 0.15\ndown LShift\nwait 0.05\nup LShift\n"
        "wait 1.5\n");
    ASSERT_EQ(r.status, 0);
    // Progress while the walks filled the pool, then start-up's report.
    EXPECT_TRUE(shows(r, "To skip the rest, press 'Esc', "));
    EXPECT_TRUE(shows(r, joined(" ", kPoolFull, ".")));
    // The tree of files walked again: the list is empty and the status row says why.
    const std::vector<Frame> frames = r.frames();
    ASSERT_FALSE(frames.empty());
    const Frame& last = frames.back();
    EXPECT_EQ(last[0].substr(0, 12), " Empty List ");  // the ribbon may follow on the right
    EXPECT_EQ(last[48].find("[Status: DONE; LastKeyMouseInput: Pressed 'Double_LeftSHIFTkey'; " +
                            std::string(kPoolFull) + ";"),
              0u)
        << last[48];

    // The tree views keep saying so below the empty line, at any width: here 30 columns,
    // after start-up (the right button's hold switches to the tree list without a walk) and
    // after a toggle.
    fx.config("\n30\n20\n1\n");
    const HeadlessResult narrow = fx.run(
        "wait 2\nmouse 5 5\nwait 0.3\npress 2\nwait 4.5\nrelease 2\nwait 1\ndump\n"
        "down LShift\nwait 0.05\nup LShift\nwait 0.15\ndown LShift\nwait 0.05\nup LShift\n"
        "wait 1.5\ndown LShift\nwait 0.05\nup LShift\nwait 0.15\ndown LShift\nwait 0.05\n"
        "up LShift\nwait 1.5\ndump\n");
    const std::vector<Frame> shown = narrow.frames(21);
    ASSERT_EQ(shown.size(), 2u) << narrow.out;
    for (const Frame& f : shown) {
        EXPECT_EQ(f[0].substr(0, 11), " Empty List");
        std::string note;
        for (size_t row = 2; row < 20; ++row) {
            const std::string text = trimmed(f[row]);
            if (text.empty()) continue;
            EXPECT_LE(f[row].size(), 30u);
            note += joined(note.empty() ? "" : " ", text.substr(text.find_first_not_of(' ')));
        }
        EXPECT_EQ(note, std::string(kPoolFull) + ".");
    }
}

}  // namespace
}  // namespace brimlow::testing
