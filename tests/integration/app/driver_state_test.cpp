// The driver's `state` line, which the monkey reads after every step: where the clock stood,
// the pass and frame counts, the title and path C-escaped, the view state as it moves.
#include <gtest/gtest.h>

#include <sstream>

#include "harness.h"

namespace brimlow::testing {
namespace {

TEST(DriverState, ViewStateAtThePassEndWithEscapedTexts) {
    Fixture fx;
    fx.config("\n100\n20\n");
    fx.dir("new\nline \"q\"");
    fx.start_in(fx.start() / "new\nline \"q\"");
    // An empty directory: ".", "..", then the trailer lines.
    const HeadlessResult r =
        fx.run("wait 1\nstate\ntap Down\ntap Down\nwait 0.1\nstate\nmouse 50 5\nstate\nwait 0.1\nstate\n");
    const std::vector<std::string> s = state_lines(r);
    ASSERT_EQ(s.size(), 4u) << r.out;
    EXPECT_EQ(item(s[0], "at"), "limit");
    EXPECT_EQ(item(s[0], "frame"), "100x21");
    EXPECT_EQ(item(s[0], "CURRENTLINE"), "1");
    EXPECT_EQ(item(s[0], "FILECOUNT"), "7");
    EXPECT_EQ(item(s[0], "YDIMROW"), "20");
    const std::string path = shown_path(fx.start());
    std::string escaped;
    for (char c : path) escaped += c == '\n' ? std::string("\\x0a") : c == '"' ? std::string("\\\"") : std::string(1, c);
    EXPECT_EQ(item(s[0], "path"), escaped);
    EXPECT_EQ(item(s[0], "title"), "Brimlow, 100x21, revision 7+++; Directory: " + escaped);
    EXPECT_EQ(item(s[1], "CURRENTLINE"), "3");
    EXPECT_EQ(item(s[1], "CRY"), "3");
    // Passes and frames only grow; the longest stretch is a wall time in seconds.
    EXPECT_GT(std::stoll(item(s[1], "passes")), std::stoll(item(s[0], "passes")));
    EXPECT_GT(std::stoll(item(s[1], "frames")), std::stoll(item(s[0], "frames")));
    EXPECT_GE(std::stod(item(s[1], "longest")), 0.0);
    // A pointer move sent at the clock's standstill is not taken before the clock moves.
    EXPECT_EQ(item(s[1], "mouse_pending"), "0");
    EXPECT_EQ(item(s[2], "mouse_pending"), "1");
    EXPECT_EQ(item(s[3], "mouse_pending"), "0");
    EXPECT_EQ(item(s[3], "step_request_served"), "0");
}

}  // namespace
}  // namespace brimlow::testing
