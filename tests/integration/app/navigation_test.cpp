#include <gtest/gtest.h>

#include "cells.h"

namespace brimlow::testing {
namespace {

// A start directory whose list has `lines` lines: "." and "..", files, five trailer lines.
void make_list_of(Fixture& fx, int lines) {
    fx.config("\n186\n48\n");
    // "f" is appended to, not `"f" + std::to_string(...)`: GCC 12's false -Wrestrict at -O3.
    for (int i = 0; i < lines - 7; ++i)
        fx.file(std::string("f").append(std::to_string(1000 + i)), 1);
}


// Start-up parks the pointer on the tool ribbon; moved away, the list shows whole.
constexpr const char* kPointerAway = "wait 2\nmouse 1 1\nwait 0.1\n";

constexpr const char* kCtrlEnd = "down LCtrl\ndown End\nwait 0.05\nup End\nup LCtrl\nwait 0.1\n";
constexpr const char* kCtrlHome = "down RCtrl\ndown Home\nwait 0.05\nup Home\nup RCtrl\nwait 0.1\n";

TEST(Navigation, PagesInAHundredLineList) {
    Fixture fx;
    make_list_of(fx, 100);
    const HeadlessResult r = fx.run(std::string(kPointerAway) +
                                    "dump\ntap PgDn\ndump\ndump colors\ntap PgDn\ndump\n" +
                                    kCtrlEnd + "dump\ndump colors\n" + kCtrlHome + "dump\n");
    std::vector<Frame> f = r.frames();
    ASSERT_EQ(f.size(), 7u);
    const Frame top = f.front();
    f.erase(f.begin());
    // PgDn from the top shows lines 49-96 with the cursor line on line 49 (row 1).
    EXPECT_EQ(position_of(f[0][48]), "Offset: 049%; Line: 049]");
    EXPECT_EQ(cursor_row(f[1]), 0);
    EXPECT_EQ(f[0][46].substr(0, 10), " FILE.....");  // line 95, the last entry
    EXPECT_EQ(trimmed(f[0][47]), "");                // line 96, the empty trailer line
    // Less than a page below: a second PgDn does nothing.
    EXPECT_EQ(f[2], f[0]);
    // Ctrl+End: lines 53-100, the cursor line on the last row.
    EXPECT_EQ(position_of(f[3][48]), "Offset: 100%; Line: 100]");
    EXPECT_EQ(trimmed(f[3][47]).substr(0, 10), "TotalSize:");
    EXPECT_EQ(cursor_row(f[4]), 47);
    // Ctrl+Home: back to line 1.
    EXPECT_EQ(f[5], top);
}

TEST(Navigation, ShortListStopsAtItsLastLine) {
    Fixture fx;
    make_list_of(fx, 7);  // an empty directory
    std::string script = std::string(kPointerAway) + "tap Up\ndump\ndump colors\n";
    for (int i = 0; i < 8; ++i) script += "tap Down\n";
    script += "dump\ndump colors\ntap PgDn\ntap PgUp\ndump\n";
    script += kCtrlEnd;
    script += "dump\n";
    const HeadlessResult r = fx.run(script);
    const std::vector<Frame> f = r.frames();
    ASSERT_EQ(f.size(), 6u);
    EXPECT_EQ(position_of(f[0][48]), "Offset: 014%; Line: 1]");  // Up on line 1: no change
    EXPECT_EQ(cursor_row(f[1]), 0);
    EXPECT_EQ(position_of(f[2][48]), "Offset: 100%; Line: 7]");
    EXPECT_EQ(cursor_row(f[3]), 6);
    for (size_t row = 7; row < 48; ++row) EXPECT_EQ(trimmed(f[2][row]), "") << row;
    EXPECT_EQ(f[4], f[2]);  // PgDn and PgUp do nothing
    EXPECT_EQ(position_of(f[5][48]), "Offset: 100%; Line: 7]");
}

TEST(Navigation, PercentRoundsHalvesToEven) {
    Fixture fx;
    make_list_of(fx, 200);
    const HeadlessResult r =
        fx.run(std::string("wait 2\ndump\ntap Down\ntap Down\ndump\n") + kCtrlEnd + "dump\n");
    const std::vector<Frame> f = r.frames();
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(position_of(f[0][48]), "Offset: 000%; Line: 001]");  // 0.5 -> 0
    EXPECT_EQ(position_of(f[1][48]), "Offset: 002%; Line: 003]");  // 1.5 -> 2
    EXPECT_EQ(position_of(f[2][48]), "Offset: 100%; Line: 200]");
}

}  // namespace
}  // namespace brimlow::testing
