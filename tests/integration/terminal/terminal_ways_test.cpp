// The program in a terminal, its ways out and its bad input: every way out leaves the terminal
// as it found it (its line settings, the main screen, a visible cursor, mouse reporting off, no
// keyboard flags pushed); a stop gives it back and a continue draws the whole frame; a resize,
// a storm of them, a terminal too small or silent, a huge paste, a title with control bytes,
// the clipboard, and standard output anywhere, each against the headless driver where it
// shows a frame.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/integration/terminal/steps.h"

namespace brimlow::testing {
namespace {

// The terminal as the program found it, after it ended.
void expect_left_as_found(const PtyTerminal& t) {
    const termios before = t.initial_settings(), after = t.line_settings();
    EXPECT_EQ(std::memcmp(&before.c_iflag, &after.c_iflag, sizeof before.c_iflag), 0);
    EXPECT_EQ(std::memcmp(&before.c_oflag, &after.c_oflag, sizeof before.c_oflag), 0);
    EXPECT_EQ(std::memcmp(&before.c_lflag, &after.c_lflag, sizeof before.c_lflag), 0);
    EXPECT_EQ(std::memcmp(&before.c_cflag, &after.c_cflag, sizeof before.c_cflag), 0);
    EXPECT_EQ(std::memcmp(before.c_cc, after.c_cc, sizeof before.c_cc), 0);
    EXPECT_FALSE(t.alternate_screen());
    EXPECT_TRUE(t.cursor_visible());
    EXPECT_EQ(t.mouse_mode(), 0);
    EXPECT_EQ(t.keyboard_pushes(), 0);
    for (int mode : {1000, 1002, 1003, 1004, 1006, 2004})
        EXPECT_EQ(t.private_modes().at(mode), 0) << "mode " << mode;
    EXPECT_EQ(t.private_modes().at(7), 1) << "autowrap";
}

// The program's environment for slow directory reads and status lookups while the file `flag`
// exists (the sanitizers' runtime allowed to come after the preloaded library).
std::vector<std::string> slow_reads_while(const std::filesystem::path& flag) {
    return {std::string("LD_PRELOAD=") + SLOW_READS, "BRIMLOW_SLOW_WHILE=" + flag.string(),
            "ASAN_OPTIONS=verify_asan_link_order=0"};
}

struct WayOut {
    const char* name;
    bool protocol;
    std::string bytes;  // what the user sends; empty: the signal
    int signal;
    int status;  // the exit status
};

class WaysOut : public ::testing::TestWithParam<WayOut> {};

TEST_P(WaysOut, LeaveTheTerminalAsFound) {
    const WayOut& way = GetParam();
    Fixture fx;
    make_tree(fx);
    PtyTerminal::Options options;
    options.keyboard_protocol = way.protocol;
    auto t = start_terminal(fx, options);
    EXPECT_TRUE(t->alternate_screen());
    EXPECT_EQ(t->keyboard_pushes(), way.protocol ? 1 : 0);
    EXPECT_EQ(t->mouse_mode(), 3);  // every motion reported
    if (way.signal != 0)
        t->signal(way.signal);
    else
        t->send(way.bytes);
    const std::optional<int> status = t->wait_exit(15);
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), way.status);
    expect_left_as_found(*t);
}

const std::string kDragQuit = sgr(2, 170, 20, false) + sgr(34, 100, 20, false) +
                              sgr(34, 10, 20, false) + sgr(2, 10, 20, true);

INSTANTIATE_TEST_SUITE_P(
    Terminal, WaysOut,
    ::testing::Values(WayOut{"CtrlQ_KeyboardProtocol", true,
                             "\x1b[57442;5u\x1b[113;5u\x1b[113;5:3u\x1b[57442;1:3u", 0, 0},
                      WayOut{"AltX_KeyboardProtocol", true,
                             "\x1b[57443;3u\x1b[120;3u\x1b[120;3:3u\x1b[57443;1:3u", 0, 0},
                      WayOut{"CtrlQ_Legacy", false, "\x11", 0, 0},
                      WayOut{"AltX_Legacy", false, "\x1bx", 0, 0},
                      WayOut{"RightDragAcross_Legacy", false, kDragQuit, 0, 0},
                      WayOut{"Interrupt", true, "", SIGINT, 128 + SIGINT},
                      WayOut{"Terminate", false, "", SIGTERM, 128 + SIGTERM},
                      // Ctrl+C where the terminal sends it as a signal (legacy input).
                      WayOut{"CtrlC_Legacy", false, "\x03", 0, 128 + SIGINT}),
    [](const ::testing::TestParamInfo<WayOut>& info) { return std::string(info.param.name); });

TEST(TerminalWays, AStopGivesTheTerminalBackAndAContinueDrawsTheWholeFrame) {
    Fixture fx;
    make_tree(fx);
    const ExpectedScreen want = headless(fx, {});
    auto t = start_terminal(fx, {});
    t->signal(SIGTSTP);
    ASSERT_TRUE(t->wait_for([&] { return !t->alternate_screen(); }, 10));
    t->settle(0.3);
    expect_left_as_found(*t);
    int status = 0;
    for (int i = 0; i < 500 && waitpid(t->pid(), &status, WUNTRACED | WNOHANG) == 0; ++i)
        usleep(10000);
    EXPECT_TRUE(WIFSTOPPED(status)) << "the program did not stop";
    t->signal(SIGCONT);
    ASSERT_TRUE(t->wait_for([&] { return t->alternate_screen() && done_shown(*t); }, 10));
    t->settle(0.5);
    EXPECT_EQ(differences(*t, want), "");
    EXPECT_EQ(t->keyboard_pushes(), 1);
    t->send("\x1b[57442;5u\x1b[113;5u");
    ASSERT_TRUE(t->wait_exit(15).has_value());
    expect_left_as_found(*t);
}

TEST(TerminalWays, AHangUpDuringAWalkEndsTheProgramAtOnce) {
    Fixture fx;
    make_tree(fx);
    for (int i = 0; i < 30; ++i) fx.dir("d" + std::to_string(i));
    const std::filesystem::path slow = fx.home() / "slow";
    PtyTerminal::Options options;
    options.environment = slow_reads_while(slow);
    auto t = start_terminal(fx, options);
    std::ofstream(slow) << "";
    play(*t, {double_tap("LShift")}, true);
    // The walk has begun when its busy frame is shown.
    ASSERT_TRUE(t->wait_for([&] { return status_row(*t).rfind("[Status: BUSY", 0) == 0; }));
    t->hang_up();
    const std::optional<int> status = t->wait_exit(10);
    ASSERT_TRUE(status.has_value()) << "the program went on without its terminal";
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 128 + SIGHUP);
}

TEST(TerminalWays, ATerminalThatAnswersNothingGetsLegacyInput) {
    Fixture fx;
    make_tree(fx);
    const ExpectedScreen want = headless(fx, {tap("Down"), tap("PgDn")});
    PtyTerminal::Options options;
    options.answers = false;
    auto t = start_terminal(fx, options);
    EXPECT_EQ(t->keyboard_pushes(), 0);
    play(*t, {tap("Down"), tap("PgDn")}, false);
    t->settle(0.5);
    EXPECT_EQ(differences(*t, want), "");
}

TEST(TerminalWays, AKeyboardProtocolAnswerAfterTheWaitSwitchesToIt) {
    Fixture fx;
    make_tree(fx);
    const std::vector<Step> steps = {double_tap("LShift"), wait(1.5)};
    const ExpectedScreen want = headless(fx, steps);
    PtyTerminal::Options options;
    options.late = 0.5;  // a slow link, or a terminal slow to start
    auto t = start_terminal(fx, options);
    ASSERT_TRUE(t->wait_for([&] { return t->keyboard_pushes() == 1; }, 5));
    play(*t, steps, true);
    ASSERT_TRUE(t->wait_for([&] { return done_shown(*t); }));
    t->settle(0.8);
    EXPECT_EQ(differences(*t, want), "");
}

TEST(TerminalWays, ATerminalTooSmallSaysSoUntilItIsLargeEnough) {
    Fixture fx;
    make_tree(fx);
    const ExpectedScreen want = headless(fx, {});
    PtyTerminal::Options options;
    options.columns = 10;
    options.rows = 5;
    const std::string program = install(fx);
    PtyTerminal t({program, "--terminal"}, fx.start(), options);
    ASSERT_TRUE(t.wait_for([&] { return t.row_text(1) == "Brimlow ne"; }, 20));
    t.settle(0.3);
    EXPECT_EQ(t.row_text(2), "eds a term");
    // Still too small: the text names the new size.
    t.resize(30, 5);
    ASSERT_TRUE(t.wait_for([&] { return t.row_text(3).find("30 x 5") != std::string::npos; }));
    t.resize(kColumns, kRows);
    ASSERT_TRUE(t.wait_for([&] { return done_shown(t); }, 20));
    t.settle(0.5);
    EXPECT_EQ(differences(t, want), "");
}

TEST(TerminalWays, AResizeClipsTheScreenOrLeavesBlankMarginsAndAStormOfThemHarmsNothing) {
    Fixture fx;
    make_tree(fx);
    for (int i = 0; i < 40; ++i) fx.dir("tree/d" + std::to_string(i));
    const std::vector<Step> steps = {double_tap("LShift"), wait(1.5)};
    const ExpectedScreen first = headless(fx, {}), want = headless(fx, steps);
    const std::filesystem::path slow = fx.home() / "slow";
    PtyTerminal::Options options;
    options.environment = slow_reads_while(slow);
    auto t = start_terminal(fx, options);
    // Smaller: the top-left of the frame, nothing past the edge.
    t->resize(100, 30);
    t->settle(0.5);
    EXPECT_EQ(differences(*t, first), "");
    // A storm of resizes while a slow walk runs.
    std::ofstream(slow) << "";
    play(*t, steps, true);
    for (int i = 0; i < 60; ++i) {
        t->resize(40 + (i * 37) % 200, 8 + (i * 11) % 60);
        t->settle(0.01, 0.01);
    }
    std::filesystem::remove(slow);
    // Larger than the screen: blank margins around it.
    t->resize(kColumns + 14, kRows + 6);
    ASSERT_TRUE(t->wait_for([&] { return done_shown(*t); }, 60));
    t->settle(1);
    EXPECT_EQ(differences(*t, want), "");
}

TEST(TerminalWays, AHugePasteIsTypedKeysAndTheProgramGoesOn) {
    Fixture fx;
    make_tree(fx);
    auto t = start_terminal(fx, {});
    play(*t, {tap("/"), wait(0.2), tap("Esc")}, true);
    t->send("\x1b[200~" + std::string(1 << 20, 'a') + "\x1b[201~");
    // The panel's field fills with what it holds; the slash closes the panel.
    ASSERT_TRUE(t->wait_for([&] {
        for (int r = 1; r <= t->rows(); ++r)
            if (t->row_text(r).find(std::string(40, 'a')) != std::string::npos) return true;
        return false;
    }));
    play(*t, {tap("/"), wait(1.5)}, true);
    ASSERT_TRUE(t->wait_for([&] { return done_shown(*t); }, 30));
    t->send("\x1b[57442;5u\x1b[113;5u");
    EXPECT_TRUE(t->wait_exit(15).has_value());
}

TEST(TerminalWays, ControlBytesOfAPathNeverReachTheTerminalRaw) {
    Fixture fx;
    fx.config(kConfig);
    const std::string name = "t\x1b]2;pwned\x07\x1b[2J\xff";
    fx.file(name + "/a.txt", 3);
    fx.start_in(fx.start() / name);
    const HeadlessResult r = fx.run("wait 1\ntitle\n");
    auto t = start_terminal(fx, {});
    const std::string shown = t->title();
    EXPECT_EQ(shown.find('\x1b'), std::string::npos);
    EXPECT_EQ(shown.find('\x07'), std::string::npos);
    EXPECT_NE(shown.find("t\xef\xbf\xbd]2;pwned\xef\xbf\xbd\xef\xbf\xbd[2J\xef\xbf\xbd"),
              std::string::npos)
        << shown;
    EXPECT_NE(r.out.find("t\x1b]2;pwned"), std::string::npos);  // the window's title, as is
    // Nothing of the name's sequences acted: the screen is still the program's.
    EXPECT_TRUE(done_shown(*t));
}

TEST(TerminalWays, LeftShiftF3SearchesForTheTerminalsClipboard) {
    Fixture fx;
    make_tree(fx);
    const std::vector<Step> search = {Step{"down LShift\nwait 0.05\ntap F3\nup LShift\nwait 1\n",
                                           {{"\x1b[57441;2u", 0.05},
                                            {"\x1b[13;2~", 0.05},
                                            {"\x1b[13;2:3~", 0.05},
                                            {"\x1b[57441;1:3u", 1}},
                                           {{"\x1b[1;2R", 1}}}};
    const HeadlessResult r = fx.run("clipboard gamma.pdf\nwait 1\n" + script_of(search) +
                                    "wait 2\ndump\ndump colors\npalette\ntitle\n");
    const ExpectedScreen want = expected_screen(r.out, kRows);
    for (bool protocol : {true, false}) {
        PtyTerminal::Options options;
        options.keyboard_protocol = protocol;
        options.clipboard = "gamma.pdf";
        auto t = start_terminal(fx, options);
        play(*t, search, protocol);
        t->settle(0.8);
        EXPECT_EQ(differences(*t, want), "") << (protocol ? "keyboard protocol" : "legacy");
    }
}

TEST(TerminalWays, StandardOutputAnywhereNeverStopsTheScreen) {
    Fixture fx;
    make_tree(fx);
    for (int i = 0; i < 3000; ++i) fx.file("tree/many/f" + std::to_string(i), 1);
    const ExpectedScreen want = headless(fx, {tap("Down")});
    const std::string program = install(fx);
    // Closed, and the terminal itself (where the echo is kept off the screen): the same
    // screen as the driver's.
    for (const char* redirect : {" >&-", ""}) {
        PtyTerminal t({"/bin/sh", "-c", "exec '" + program + "' --terminal" + redirect}, fx.start(),
                      {});
        ASSERT_TRUE(t.wait_for([&] { return done_shown(t); }, 30)) << redirect;
        t.settle(0.5);
        play(t, {tap("Down")}, true);
        t.settle(0.5);
        EXPECT_EQ(differences(t, want), "") << redirect;
        EXPECT_EQ(t.output().find("FILE:"), std::string::npos) << "the echo reached the screen";
    }
    // A pipe nobody reads: the walk waits for it with its progress shown, and Esc stops it.
    PtyTerminal t({"/bin/sh", "-c", "'" + program + "' --terminal | sleep 600"}, fx.start(), {});
    ASSERT_TRUE(
        t.wait_for([&] { return status_row(t).find("press 'Esc'") != std::string::npos; }, 30));
    play(t, {tap("Esc")}, true);
    ASSERT_TRUE(t.wait_for([&] { return done_shown(t); }, 30));
    t.send("\x1b[57442;5u\x1b[113;5u");
    ASSERT_TRUE(t.wait_for([&] { return !t.alternate_screen(); }, 15));
}

}  // namespace
}  // namespace brimlow::testing
