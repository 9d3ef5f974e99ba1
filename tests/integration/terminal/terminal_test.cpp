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

#include "tests/integration/app/harness.h"
#include "tests/integration/terminal/pty_terminal.h"

namespace brimlow::testing {
namespace {

constexpr int kColumns = 186, kRows = 49;
constexpr const char* kConfig = "\n186\n48\n\n";

// ---- input, as the headless driver's script and as a terminal sends it ----

// One step of input: script lines, and the bytes of each kind of terminal with the wall
// seconds the test then reads the program's output for.
struct Step {
    std::string script;
    std::vector<std::pair<std::string, double>> protocol, legacy;
    bool legacy_can = true;
};

struct KeyBytes {
    const char* name;
    const char* press;    // keyboard protocol
    const char* release;  // keyboard protocol
    const char* legacy;   // nullptr: legacy input has no such key alone
};

constexpr KeyBytes kKeys[] = {
    {"Down", "\x1b[B", "\x1b[1;1:3B", "\x1b[B"},
    {"Up", "\x1b[A", "\x1b[1;1:3A", "\x1b[A"},
    {"PgDn", "\x1b[6~", "\x1b[6;1:3~", "\x1b[6~"},
    {"PgUp", "\x1b[5~", "\x1b[5;1:3~", "\x1b[5~"},
    {"End", "\x1b[F", "\x1b[1;1:3F", "\x1b[F"},
    {"Enter", "\x1b[13u", "\x1b[13;1:3u", "\r"},
    {"Esc", "\x1b[27u", "\x1b[27;1:3u", "\x1b"},
    {"Backspace", "\x1b[127u", "\x1b[127;1:3u", "\x7f"},
    {"F2", "\x1b[Q", "\x1b[1;1:3Q", "\x1bOQ"},
    {"F4", "\x1b[S", "\x1b[1;1:3S", "\x1bOS"},
    {"LShift", "\x1b[57441;2u", "\x1b[57441;1:3u", nullptr},
    {"RShift", "\x1b[57447;2u", "\x1b[57447;1:3u", nullptr},
    {"LCtrl", "\x1b[57442;5u", "\x1b[57442;1:3u", nullptr},
};

const KeyBytes& key_bytes(const std::string& name) {
    for (const KeyBytes& k : kKeys)
        if (name == k.name) return k;
    throw std::invalid_argument("no such key in the table: " + name);
}

std::string character_press(char c) {
    return "\x1b[" + std::to_string(int(c)) + "u";
}
std::string character_release(char c) {
    return "\x1b[" + std::to_string(int(c)) + ";1:3u";
}

// down, 0.05 s, up, 0.05 s: the headless driver's tap.
Step tap(const std::string& name) {
    Step s;
    s.script = "tap " + name + "\n";
    if (name.size() == 1) {
        s.protocol = {{character_press(name[0]), 0.05}, {character_release(name[0]), 0.05}};
        s.legacy = {{name, 0.1}};
        return s;
    }
    const KeyBytes& k = key_bytes(name);
    s.protocol = {{k.press, 0.05}, {k.release, 0.05}};
    s.legacy_can = k.legacy != nullptr;
    if (s.legacy_can) s.legacy = {{k.legacy, name == "Esc" ? 0.2 : 0.1}};
    return s;
}

Step type(const std::string& text) {
    Step s;
    s.script = "type " + text + "\n";
    for (char c : text) {
        s.protocol.push_back({character_press(c), 0.05});
        s.protocol.push_back({character_release(c), 0.05});
        s.legacy.push_back({std::string(1, c), 0.1});
    }
    return s;
}

Step wait(double seconds) {
    Step s;
    std::ostringstream line;
    line << "wait " << seconds << "\n";
    s.script = line.str();
    s.protocol = {{"", seconds}};
    s.legacy = {{"", seconds}};
    return s;
}

// Two taps of a modifier whose presses begin 0.2 s apart: only the keyboard protocol shows it.
Step double_tap(const std::string& name) {
    const KeyBytes& k = key_bytes(name);
    Step s;
    s.script = "down " + name + "\nwait 0.05\nup " + name + "\nwait 0.15\ndown " + name +
               "\nwait 0.05\nup " + name + "\nwait 0.05\n";
    s.protocol = {{k.press, 0.05}, {k.release, 0.15}, {k.press, 0.05}, {k.release, 0.05}};
    s.legacy_can = false;
    return s;
}

// Ctrl+End held briefly: left Ctrl down, End tapped, left Ctrl up.
Step ctrl_end() {
    Step s;
    s.script = "down LCtrl\nwait 0.05\ntap End\nup LCtrl\nwait 0.05\n";
    s.protocol = {{"\x1b[57442;5u", 0.05},
                  {"\x1b[1;5F", 0.05},
                  {"\x1b[1;5:3F", 0.05},
                  {"\x1b[57442;1:3u", 0.05}};
    s.legacy = {{"\x1b[1;5F", 0.2}};
    return s;
}

// The filter's panel: opened, emptied, the pattern typed, closed.
std::vector<Step> filter(const std::string& pattern) {
    return {tap("/"), wait(0.1), tap("Esc"), type(pattern), tap("/"), wait(1.5)};
}

// ---- the two runs ----

// A small tree of fixed times, started in from a folder below the fixture's own, so that
// nothing either run writes changes the `..` line's time.
void make_tree(Fixture& fx) {
    fx.config(kConfig);
    const time_t t = 1600000000;
    fx.file("tree/alpha.txt", 1234, t);
    fx.file("tree/beta.jpg", 56789, t + 3600);
    fx.file("tree/gamma.pdf", 42, t + 7200);
    fx.file("tree/docs/report.pdf", 4000, t + 86400);
    fx.file("tree/docs/notes.txt", 77, t + 2 * 86400);
    fx.file("tree/photos/one.JPG", 300000, t + 3 * 86400);
    fx.file("tree/photos/two.jpg", 200000, t + 4 * 86400);
    fx.file("tree/photos/deep/three.png", 5000, t + 5 * 86400);
    fx.file("tree/empty.bin", 0, t);
    fx.start_in(fx.start() / "tree");
}

std::string script_of(const std::vector<Step>& steps) {
    std::string script;
    for (const Step& s : steps) script += s.script;
    return script;
}

ExpectedScreen headless(const Fixture& fx, const std::vector<Step>& steps) {
    const HeadlessResult r =
        fx.run("wait 1\n" + script_of(steps) + "wait 2\ndump\ndump colors\npalette\ntitle\n");
    return expected_screen(r.out, kRows);
}

std::string status_row(const PtyTerminal& t) {
    return t.row_text(t.rows());
}

bool done_shown(const PtyTerminal& t) {
    return status_row(t).rfind("[Status: DONE", 0) == 0;
}

// The program's copy in the fixture's home, so its folder is the fixture's.
std::string install(const Fixture& fx) {
    const std::filesystem::path exe = fx.home() / "brimlow";
    if (!std::filesystem::exists(exe)) std::filesystem::copy_file(BRIMLOW_EXE, exe);
    return exe.string();
}

std::unique_ptr<PtyTerminal> start_terminal(const Fixture& fx, PtyTerminal::Options options,
                                            std::vector<std::string> args = {"--terminal"}) {
    args.insert(args.begin(), install(fx));
    auto t = std::make_unique<PtyTerminal>(args, fx.start(), std::move(options));
    EXPECT_TRUE(t->wait_for([&] { return done_shown(*t); })) << "no list shown";
    t->settle(0.5);
    return t;
}

void play(PtyTerminal& t, const std::vector<Step>& steps, bool protocol) {
    for (const Step& s : steps)
        for (const auto& [bytes, seconds] : protocol ? s.protocol : s.legacy) {
            t.send(bytes);
            t.settle(seconds, seconds);
        }
}

// Plays the steps on the terminal and in the headless driver; the terminal's screen and title
// then equal the driver's last frame.
void expect_same(const std::vector<Step>& steps, bool protocol) {
    Fixture fx;
    make_tree(fx);
    const ExpectedScreen want = headless(fx, steps);
    PtyTerminal::Options options;
    options.keyboard_protocol = protocol;
    auto t = start_terminal(fx, options);
    play(*t, steps, protocol);
    t->wait_for([&] { return done_shown(*t); });
    t->settle(0.8);
    EXPECT_EQ(differences(*t, want), "");
    EXPECT_EQ(t->title(), want.title);
}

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
        {"Filter", filter("*.jpg")},
        {"HexView", {tap("Down"), tap("Down"), tap("Enter"), wait(1), tap("PgDn")}},
        {"HexViewAndBack", {tap("Down"), tap("Enter"), wait(1), tap("Backspace"), wait(1)}},
        {"TreeViewFiltered", cat({{double_tap("LShift"), wait(1.5)}, filter("*.pdf")})},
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
                         ::testing::Combine(::testing::Range<size_t>(0, 10), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<size_t, bool>>& info) {
                             return std::string(scenarios()[std::get<0>(info.param)].name) +
                                    (std::get<1>(info.param) ? "_KeyboardProtocol" : "_Legacy");
                         });

}  // namespace
}  // namespace brimlow::testing
