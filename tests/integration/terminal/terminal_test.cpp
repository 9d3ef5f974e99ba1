// The program in a terminal (brimlow --terminal on a pseudo-terminal, read through libvterm)
// against the headless driver: for the same input, the terminal's screen holds the headless
// frame cell for cell (glyph, foreground and background colour), with the same title; in
// keyboard-protocol input and in legacy input, for what legacy input can reach.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "tests/integration/terminal/steps.h"

namespace brimlow::testing {
namespace {

struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

std::vector<Scenario> scenarios() {
    auto cat = [](std::vector<std::vector<Step>> parts) {
        std::vector<Step> all;
        for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    return {
        {"FirstList", {}},
        {"DownAndPgDn", {tap("Down"), tap("Down"), tap("PgDn")}},
        {"CtrlEnd", {ctrl_end()}},
        {"TreeFileView", {double_tap("LShift"), wait(1.5)}},
        {"TreeDirectoryView", {double_tap("RShift"), wait(1.5)}},
        {"SortBySize", {tap("F2"), wait(1)}},
        {"Filter", filter_panel("*.jpg")},
        {"HexView", {tap("Down"), tap("Down"), tap("Enter"), wait(1), tap("PgDn")}},
        {"HexViewAndBack", {tap("Down"), tap("Enter"), wait(1), tap("Backspace"), wait(1)}},
        {"TreeViewFiltered", cat({{double_tap("LShift"), wait(1.5)}, filter_panel("*.pdf")})},
        // The right button held still: the last tree view, then the statistics' box in it.
        {"Statistics", {hold(2, 60, 20, 4.5), hold(2, 60, 20, 4.5), wait(1)}},
        // The ribbon's [PGDN] and [END] buttons, with the pointer in the right-most columns.
        {"RibbonButtons", {click_at(185, 47), click_at(185, 48)}},
    };
}

class SameAsHeadless : public ::testing::TestWithParam<std::tuple<size_t, bool>> {};

TEST_P(SameAsHeadless, CellForCell) {
    const auto [index, protocol] = GetParam();
    const Scenario scenario = scenarios()[index];
    bool reachable = true;
    for (const Step& s : scenario.steps) reachable = reachable && (protocol || s.legacy_can);
    if (!reachable) GTEST_SKIP() << "legacy input has no modifier taps";
    expect_same(scenario.steps, protocol);
}

INSTANTIATE_TEST_SUITE_P(Terminal, SameAsHeadless,
                         ::testing::Combine(::testing::Range<size_t>(0, scenarios().size()),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<size_t, bool>>& info) {
                             return std::string(scenarios()[std::get<0>(info.param)].name) +
                                    (std::get<1>(info.param) ? "_KeyboardProtocol" : "_Legacy");
                         });

// Frames that stand a moment: the help text at start-up under the busy grey-out, and the busy
// grey-out of a walk. The terminal shows each, cell for cell, at some frame.
TEST(TerminalFrames, TheHelpAtStartUpAndTheGreyOutOfAWalk) {
    Fixture fx;
    make_tree(fx);
    const ExpectedScreen help =
        expected_screen(fx.run("wait 0.3\ndump\ndump colors\npalette\ntitle\n").out, kRows);
    ASSERT_NE(help.title, "");
    const std::vector<Step> toggle = {double_tap("LShift")};
    const ExpectedScreen busy =
        expected_screen(fx.run("wait 1\n" + script_of(toggle) +
                               "after-work walk 1\ndump\ndump colors\npalette\ntitle\n")
                            .out,
                        kRows);
    const std::string program = install(fx);
    PtyTerminal t({program, "--terminal"}, fx.start(), {});
    EXPECT_TRUE(t.wait_for([&] { return differences(t, help).empty(); })) << differences(t, help);
    ASSERT_TRUE(t.wait_for([&] { return done_shown(t); }));
    t.settle(0.5);
    play(t, toggle, true);
    EXPECT_TRUE(t.wait_for([&] { return differences(t, busy).empty(); })) << differences(t, busy);
}

}  // namespace
}  // namespace brimlow::testing
