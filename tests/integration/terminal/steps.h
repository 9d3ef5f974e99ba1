// The terminal tests' input and runs: one step of input as the headless driver's script and
// as each kind of terminal sends it, a small tree, and the two runs side by side.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/integration/app/harness.h"
#include "tests/integration/terminal/pty_terminal.h"

namespace brimlow::testing {

inline constexpr int kColumns = 186, kRows = 49;
inline constexpr const char* kConfig = "\n186\n48\n\n";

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

inline constexpr KeyBytes kKeys[] = {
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

inline const KeyBytes& key_bytes(const std::string& name) {
    for (const KeyBytes& k : kKeys)
        if (name == k.name) return k;
    throw std::invalid_argument("no such key in the table: " + name);
}

inline std::string character_press(char c) {
    return "\x1b[" + std::to_string(int(c)) + "u";
}
inline std::string character_release(char c) {
    return "\x1b[" + std::to_string(int(c)) + ";1:3u";
}

// down, 0.05 s, up, 0.05 s: the headless driver's tap.
inline Step tap(const std::string& name) {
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

inline Step type(const std::string& text) {
    Step s;
    s.script = "type " + text + "\n";
    for (char c : text) {
        s.protocol.push_back({character_press(c), 0.05});
        s.protocol.push_back({character_release(c), 0.05});
        s.legacy.push_back({std::string(1, c), 0.1});
    }
    return s;
}

inline Step wait(double seconds) {
    Step s;
    std::ostringstream line;
    line << "wait " << seconds << "\n";
    s.script = line.str();
    s.protocol = {{"", seconds}};
    s.legacy = {{"", seconds}};
    return s;
}

// Two taps of a modifier whose presses begin 0.2 s apart: only the keyboard protocol shows it.
inline Step double_tap(const std::string& name) {
    const KeyBytes& k = key_bytes(name);
    Step s;
    s.script = "down " + name + "\nwait 0.05\nup " + name + "\nwait 0.15\ndown " + name +
               "\nwait 0.05\nup " + name + "\nwait 0.05\n";
    s.protocol = {{k.press, 0.05}, {k.release, 0.15}, {k.press, 0.05}, {k.release, 0.05}};
    s.legacy_can = false;
    return s;
}

// Ctrl+End held briefly: left Ctrl down, End tapped, left Ctrl up.
inline Step ctrl_end() {
    Step s;
    s.script = "down LCtrl\nwait 0.05\ntap End\nup LCtrl\nwait 0.05\n";
    s.protocol = {{"\x1b[57442;5u", 0.05},
                  {"\x1b[1;5F", 0.05},
                  {"\x1b[1;5:3F", 0.05},
                  {"\x1b[57442;1:3u", 0.05}};
    s.legacy = {{"\x1b[1;5F", 0.2}};
    return s;
}

// The mouse in SGR cells, the same in both kinds of terminal.
inline std::string sgr(int button, int column, int row, bool release) {
    return "\x1b[<" + std::to_string(button) + ";" + std::to_string(column) + ";" +
           std::to_string(row) + (release ? "m" : "M");
}

// Button b (1 left, 2 right) pressed at a cell, held still `seconds`, released.
inline Step hold(int b, int column, int row, double seconds) {
    Step s;
    std::ostringstream line;
    line << "mouse " << column << " " << row << "\npress " << b << "\nwait " << seconds
         << "\nrelease " << b << "\nwait 0.5\n";
    s.script = line.str();
    const int code = b == 1 ? 0 : 2;
    s.protocol = {{sgr(35, column, row, false), 0.05},
                  {sgr(code, column, row, false), seconds},
                  {sgr(code, column, row, true), 0.5}};
    s.legacy = s.protocol;
    return s;
}

inline Step click_at(int column, int row) {
    Step s = hold(1, column, row, 0.05);
    s.script += "wait 0.4\n";
    s.protocol.back().second += 0.4;
    s.legacy = s.protocol;
    return s;
}

// The filter's panel: opened, emptied, the pattern typed, closed.
inline std::vector<Step> filter_panel(const std::string& pattern) {
    return {tap("/"), wait(0.1), tap("Esc"), type(pattern), tap("/"), wait(1.5)};
}

// ---- the two runs ----

// A small tree of fixed times, started in from a folder below the fixture's own, so that
// nothing either run writes changes the `..` line's time.
inline void make_tree(Fixture& fx) {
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
    // Names a terminal must never receive raw: ESC with an operating system command, BEL, a
    // control sequence, bytes that are not UTF-8.
    fx.file("tree/esc\x1b]2;pwned\x07.txt", 5, t);
    fx.file("tree/csi\x1b[2J\x1b[H.txt", 6, t);
    fx.file("tree/bad\xff\xfe\xc3.txt", 7, t);
    fx.start_in(fx.start() / "tree");
}

inline std::string script_of(const std::vector<Step>& steps) {
    std::string script;
    for (const Step& s : steps) script += s.script;
    return script;
}

inline ExpectedScreen headless(const Fixture& fx, const std::vector<Step>& steps) {
    const HeadlessResult r =
        fx.run("wait 1\n" + script_of(steps) + "wait 2\ndump\ndump colors\npalette\ntitle\n");
    return expected_screen(r.out, kRows);
}

// The program's status row, where the terminal shows it (its last row, or the screen's last
// row on a terminal with more rows).
inline std::string status_row(const PtyTerminal& t) {
    return t.row_text(std::min(t.rows(), kRows));
}

inline bool done_shown(const PtyTerminal& t) {
    return status_row(t).rfind("[Status: DONE", 0) == 0;
}

// The program's copy in the fixture's home, so its folder is the fixture's.
inline std::string install(const Fixture& fx) {
    const std::filesystem::path exe = fx.home() / "brimlow";
    if (!std::filesystem::exists(exe)) std::filesystem::copy_file(BRIMLOW_EXE, exe);
    return exe.string();
}

inline std::unique_ptr<PtyTerminal> start_terminal(const Fixture& fx, PtyTerminal::Options options,
                                                   std::vector<std::string> args = {"--terminal"}) {
    args.insert(args.begin(), install(fx));
    auto t = std::make_unique<PtyTerminal>(args, fx.start(), std::move(options));
    EXPECT_TRUE(t->wait_for([&] { return done_shown(*t); })) << "no list shown";
    t->settle(0.5);
    return t;
}

inline void play(PtyTerminal& t, const std::vector<Step>& steps, bool protocol) {
    for (const Step& s : steps)
        for (const auto& [bytes, seconds] : protocol ? s.protocol : s.legacy) {
            t.send(bytes);
            t.settle(seconds, seconds);
        }
}

// Plays the steps on the terminal and in the headless driver; the terminal's screen and title
// then equal the driver's last frame.
inline void expect_same(const std::vector<Step>& steps, bool protocol) {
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

}  // namespace brimlow::testing
