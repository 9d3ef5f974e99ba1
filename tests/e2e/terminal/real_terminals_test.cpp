// The program in real terminals, against the headless driver cell for cell: kitty under Xvfb,
// driven through the X server (its keyboard protocol, the modifier keys as keys of their own,
// the mouse), read through its own dump of its screen; and tmux, which most SSH users sit in
// (legacy input), driven with send-keys and read with capture-pane.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/e2e/console/harness.h"
#include "tests/integration/terminal/steps.h"

namespace brimlow::testing {
namespace {

namespace fs = std::filesystem;

std::string capture(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    std::array<char, 65536> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0) out.append(buffer.data(), n);
    pclose(p);
    return out;
}

// Polls `get` until `done` holds for what it gave, for `seconds` at most; what it gave last.
std::string poll_until(const std::function<std::string()>& get,
                       const std::function<bool(const std::string&)>& done, double seconds = 30) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::string got = get();
    while (!done(got) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        got = get();
    }
    return got;
}

// A dump's text without its colour sequences.
std::string plain(const std::string& dump) {
    std::string text;
    for (size_t i = 0; i < dump.size(); ++i) {
        if (dump[i] == '\x1b' && i + 1 < dump.size() && dump[i + 1] == '[') {
            const size_t end = dump.find('m', i);
            if (end != std::string::npos) {
                i = end;
                continue;
            }
        }
        text += dump[i];
    }
    return text;
}

// The status row of a dump of `rows` rows, as text.
std::string last_row(const std::string& dump, int rows) {
    std::istringstream in(plain(dump));
    std::string line;
    for (int r = 0; r < rows && std::getline(in, line); ++r) {
    }
    return line;
}

// Waits until what `dump` gives stops changing; its last.
std::string settled(const std::function<std::string()>& dump) {
    std::string last = dump(), now;
    for (int i = 0; i < 100; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        now = dump();
        if (now == last) break;
        last = now;
    }
    return now;
}

bool shows_done(const std::string& dump) {
    return last_row(dump, kRows).find("[Status: DONE") != std::string::npos;
}

// ---- kitty ----

class Kitty {
  public:
    Kitty(const Fixture& fx, const fs::path& dir) : socket_(dir / "kitty.sock") {
        const fs::path config = dir / "kitty.conf";
        // A window of exactly the program's screen, remote control for its screen's dump, the
        // terminal's clipboard readable without a question.
        std::ofstream(config) << "allow_remote_control yes\nremember_window_size no\n"
                                 "initial_window_width 186c\ninitial_window_height 49c\n"
                                 "window_padding_width 0\nenable_audio_bell no\n"
                                 "update_check_interval 0\n";
        pid_ = e2e::spawn(
            {"kitty", "--config", config.string(), "--listen-on", "unix:" + socket_.string(),
             "--title", "brimlow-kitty", "-o", "linux_display_server=x11", "--directory",
             fx.start().string(), install(fx), "--terminal"},
            -1);
    }
    ~Kitty() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    std::string dump() const {
        return capture("kitty @ --to unix:" + socket_.string() + " get-text --ansi 2>/dev/null");
    }
    // Waits for the dump that `done` accepts.
    std::string wait_for(const std::function<bool(const std::string&)>& done,
                         double seconds = 30) const {
        return poll_until([this] { return dump(); }, done, seconds);
    }
    // Waits until the screen stops changing.
    std::string settled() const {
        return brimlow::testing::settled([this] { return dump(); });
    }
    bool ended(double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

  private:
    fs::path socket_;
    pid_t pid_ = -1;
};

int xtest(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {XTEST_SEND};
    argv.insert(argv.end(), args.begin(), args.end());
    return e2e::run(argv);
}

TEST(RealTerminals, KittyWithItsKeyboardProtocolAndMouse) {
    if (std::system("command -v kitty > /dev/null") != 0) GTEST_SKIP() << "no kitty";
    e2e::Xvfb x("1920x1200x24");
    Fixture fx;
    make_tree(fx);
    const std::vector<Step> tree = {double_tap("LShift"), wait(1.5)};
    std::vector<Step> and_back = tree;
    and_back.insert(and_back.end(), tree.begin(), tree.end());
    std::vector<Step> and_end = and_back;
    and_end.push_back(click_at(185, 48));
    const ExpectedScreen first = headless(fx, {}), in_tree = headless(fx, tree),
                         back = headless(fx, and_back), end = headless(fx, and_end);
    Kitty kitty(fx, fx.home());
    auto seen = [](const std::string& dump) { return screen_of_dump(dump, kColumns, kRows); };
    kitty.wait_for(shows_done);
    EXPECT_EQ(differences(seen(kitty.settled()), first), "");

    std::string window = capture("xdotool search --name brimlow-kitty | head -1");
    ASSERT_FALSE(window.empty());
    window.pop_back();
    // A cell's pixels from the window's size.
    std::istringstream geometry(capture("xdotool getwindowgeometry --shell " + window));
    int width = 0, height = 0;
    for (std::string line; std::getline(geometry, line);) {
        if (line.rfind("WIDTH=", 0) == 0) width = std::stoi(line.substr(6));
        if (line.rfind("HEIGHT=", 0) == 0) height = std::stoi(line.substr(7));
    }
    ASSERT_GT(width, 0);
    auto point_at = [&](int column, int row) {
        e2e::run({"xdotool", "mousemove", "--window", window,
                  std::to_string((2 * column - 1) * width / (2 * kColumns)),
                  std::to_string((2 * row - 1) * height / (2 * kRows))});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    };
    // Keys go to the window under the pointer (no window manager): the pointer to where the
    // program put it at start-up, on the ribbon.
    point_at(kColumns - 2, kRows - 1 - 9);
    EXPECT_EQ(differences(seen(kitty.settled()), first), "");
    // A double tap of left Shift: the tree view of files, and back.
    ASSERT_EQ(xtest({"double", "Shift_L", "0.2"}), 0);
    kitty.wait_for([](const std::string& d) {
        return last_row(d, kRows).find("Double_LeftSHIFTkey") != std::string::npos && shows_done(d);
    });
    EXPECT_EQ(differences(seen(kitty.settled()), in_tree), "");
    ASSERT_EQ(xtest({"double", "Shift_L", "0.2"}), 0);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(differences(seen(kitty.settled()), back), "");

    // A click on the ribbon's button in the last row but one.
    point_at(185, 48);
    e2e::run({"xdotool", "click", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ(differences(seen(kitty.settled()), end), "");

    // Both Shift keys held together: the line benchmark and its report.
    ASSERT_EQ(xtest({"down", "Shift_L", "down", "Shift_R", "sleep", "0.3", "up", "Shift_R", "up",
                     "Shift_L"}),
              0);
    const std::string report = kitty.wait_for([](const std::string& d) {
        return last_row(d, kRows).find("LPS stands for Lines-Per-Second") != std::string::npos;
    });
    EXPECT_NE(last_row(report, kRows).find("LPS stands for Lines-Per-Second"), std::string::npos)
        << last_row(report, kRows);

    // Ctrl+Q, pressed as a hand does (Ctrl down before q and up after it): the program
    // ends, and kitty with it.
    ASSERT_EQ(xtest({"down", "Control_L", "sleep", "0.1", "down", "q", "sleep", "0.1", "up", "q",
                     "sleep", "0.1", "up", "Control_L"}),
              0);
    EXPECT_TRUE(kitty.ended(30));
}

// ---- tmux ----

class Tmux {
  public:
    Tmux(const Fixture& fx) : name_("brimlow-test-" + std::to_string(getpid())) {
        e2e::run({"tmux", "-L", name_, "-f", "/dev/null", "new-session", "-d", "-x",
                  std::to_string(kColumns), "-y", std::to_string(kRows), "-c", fx.start().string(),
                  install(fx) + " --terminal"});
    }
    ~Tmux() { e2e::run({"tmux", "-L", name_, "kill-server"}); }
    std::string dump() const {
        return capture("tmux -L " + name_ + " capture-pane -p -e 2>/dev/null");
    }
    void keys(const std::vector<std::string>& keys) const {
        std::vector<std::string> argv = {"tmux", "-L", name_, "send-keys"};
        argv.insert(argv.end(), keys.begin(), keys.end());
        e2e::run(argv);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // Bytes written to the program as they are.
    void bytes(const std::string& text) const {
        std::vector<std::string> argv = {"tmux", "-L", name_, "send-keys", "-H"};
        char hex[4];
        for (unsigned char c : text) {
            std::snprintf(hex, sizeof hex, "%02x", c);
            argv.push_back(hex);
        }
        e2e::run(argv);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    std::string settled() const {
        return brimlow::testing::settled([this] { return dump(); });
    }
    bool running() const { return e2e::run({"tmux", "-L", name_, "has-session"}) == 0; }

  private:
    std::string name_;
};

TEST(RealTerminals, TmuxWithLegacyInput) {
    if (std::system("command -v tmux > /dev/null") != 0) GTEST_SKIP() << "no tmux";
    Fixture fx;
    make_tree(fx);
    const std::vector<Step> keys = {tap("Down"), tap("Down"), tap("PgDn")};
    std::vector<Step> enter = {tap("Down"), tap("Enter"), wait(1)};
    std::vector<Step> click = enter;
    click.push_back(click_at(185, 48));
    const ExpectedScreen moved = headless(fx, keys), entered = headless(fx, enter),
                         clicked = headless(fx, click);
    Tmux tmux(fx);
    auto seen = [](const std::string& dump) { return screen_of_dump(dump, kColumns, kRows); };
    poll_until([&] { return tmux.dump(); }, shows_done);
    tmux.settled();
    tmux.keys({"Down"});
    tmux.keys({"Down"});
    tmux.keys({"NPage"});
    EXPECT_EQ(differences(seen(tmux.settled()), moved), "");
    tmux.keys({"PPage"});
    tmux.keys({"Up"});
    tmux.keys({"Up"});
    tmux.keys({"Down"});
    tmux.keys({"Enter"});
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(differences(seen(tmux.settled()), entered), "");
    // A click as the terminal reports it (SGR), passed to the program as it is.
    tmux.bytes(sgr(35, 185, 48, false) + sgr(0, 185, 48, false));
    tmux.bytes(sgr(0, 185, 48, true));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(differences(seen(tmux.settled()), clicked), "");
    tmux.keys({"C-q"});
    poll_until([&] { return tmux.running() ? std::string() : std::string("ended"); },
               [](const std::string& s) { return !s.empty(); });
    EXPECT_FALSE(tmux.running());
}

}  // namespace
}  // namespace brimlow::testing
