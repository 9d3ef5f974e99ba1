// Long work in the real window under Xvfb: a close of the window in the middle of each long
// command that reads the disk (start-up's walk, a toggle's walk, the statistics count, Enter's
// listing) ends the program with status 0 long before the work would have ended, and an Esc
// in the middle of a toggle stops it and leaves the window idle. The reads are slowed down
// (a preloaded library, while a flag file exists), so a small tree takes many seconds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "tests/e2e/app/program_folder.h"
#include "tests/e2e/app/program_window.h"
#include "tests/e2e/console/harness.h"
#include "tests/joined.h"

namespace {

namespace fs = std::filesystem;
using brimlow::testing::joined;
using e2e::capture;

class LongWorkWindow : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { xvfb_ = std::make_unique<e2e::Xvfb>(); }
    static void TearDownTestSuite() { xvfb_.reset(); }

    void SetUp() override {
        root_ = fs::temp_directory_path() / ("brimlow-e2e-long-" + std::to_string(getpid()));
        fs::remove_all(root_);
        home_ = root_ / "home";
        start_ = root_ / "start";
        slow_ = root_ / "slow";
        // 48 list rows, room for the statistics box.
        e2e::make_program_folder(home_, "\n120\n48\n");
        // Twenty folders of files, and "big", a folder of 3,000 entries to enter.
        for (int d = 0; d < 20; ++d) {
            fs::create_directories(start_ / joined("d", std::to_string(d)));
            for (int f = 0; f < 100; ++f)
                std::ofstream(start_ / joined("d", std::to_string(d)) /
                              joined("f", std::to_string(f), ".txt"))
                    << "x";
        }
        fs::create_directories(start_ / "big");
        for (int f = 0; f < 3000; ++f)
            std::ofstream(start_ / "big" / joined("e", std::to_string(f)));
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // The program started in the tree with the slow reads preloaded (slow from the start when
    // `slow` is true). Its echo goes to /dev/null.
    std::unique_ptr<e2e::Child> launch(bool slow) {
        if (slow) std::ofstream(slow_) << "";
        return std::make_unique<e2e::Child>(std::vector<std::string>{
            "sh", "-c",
            "cd '" + start_.string() + "' && LD_PRELOAD='" + SLOW_READS + "' BRIMLOW_SLOW_WHILE='" +
                slow_.string() + "' exec '" + (home_ / "brimlow").string() + "' > /dev/null"});
    }
    void slow_down(bool on) {
        if (on)
            std::ofstream(slow_) << "";
        else
            fs::remove(slow_);
    }

    static std::unique_ptr<e2e::Xvfb> xvfb_;
    fs::path root_, home_, start_, slow_;
};

std::unique_ptr<e2e::Xvfb> LongWorkWindow::xvfb_;

int xtest(const std::string& commands) {
    std::vector<std::string> argv = {XTEST_SEND};
    std::istringstream words(commands);
    for (std::string w; words >> w;) argv.push_back(w);
    return e2e::run(argv);
}

// The window of the running program once start-up is through, with the pointer over its list.
std::string ready_window() {
    const std::string window = e2e::program_window();
    int x = 0, y = 0;
    if (window.empty() || !e2e::window_origin(std::stoul(window), x, y)) return "";
    e2e::run({"xdotool", "mousemove", std::to_string(x + 100), std::to_string(y + 100)});
    e2e::sleep_ms(1000);
    return window;
}

// The row (0-based) at which the program lists "big", from the headless driver.
int big_row(const fs::path& home, const fs::path& start, const fs::path& scratch) {
    std::ofstream(scratch / "rows.txt") << "wait 2\ndump\n";
    if (e2e::run({BRIMLOW_HEADLESS, "--home", home.string(), "--start", start.string(), "--out",
                  (scratch / "rows.out").string(), (scratch / "rows.txt").string()}) != 0)
        return -1;
    std::ifstream dumped(scratch / "rows.out");
    std::string row;
    for (int i = 0; i < 48 && std::getline(dumped, row); ++i)
        if (row.size() > 62 && row.substr(58, 4) == "big ") return i;
    return -1;
}

TEST_F(LongWorkWindow, ACloseInTheMiddleOfEachLongCommandEndsTheProgramAtOnce) {
    const int big = big_row(home_, start_, root_);
    ASSERT_GE(big, 0) << "big is not on the first page";
    std::string down_to_big;
    for (int i = 0; i < big; ++i) down_to_big += "key Down sleep 0.05 ";
    struct Case {
        const char* what;
        // Starts the command (the reads are slow from then on); empty for start-up's walk.
        std::function<void(const std::string& window)> start;
    };
    const std::vector<Case> cases = {
        {"start-up's walk", nullptr},
        {"a toggle's walk",
         [&](const std::string&) {
             slow_down(true);
             ASSERT_EQ(xtest("double Shift_L 0.14"), 0);
         }},
        {"the statistics count",
         [&](const std::string&) {
             // The tree list of files (a toggle there and back, fast), then the right button
             // held still for 4 s switches to it and counts.
             ASSERT_EQ(xtest("double Shift_L 0.14 sleep 1.5 double Shift_L 0.14 sleep 1.5"), 0);
             slow_down(true);
             ASSERT_EQ(e2e::run({"xdotool", "mousedown", "3"}), 0);
             e2e::sleep_ms(4500);
         }},
        {"Enter's listing",
         [&](const std::string&) {
             ASSERT_EQ(xtest(down_to_big), 0);
             slow_down(true);
             ASSERT_EQ(xtest("key Return"), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        slow_down(c.start == nullptr);
        const auto app = launch(c.start == nullptr);
        std::string window;
        if (c.start == nullptr) {
            // The window titled at its start, then into the walk (after the busy pause).
            for (int i = 0; i < 200 && window.empty(); ++i, e2e::sleep_ms(100))
                window =
                    capture("xdotool search --name 'Current Directory: ' 2>/dev/null | head -1");
            ASSERT_FALSE(window.empty());
            e2e::sleep_ms(2500);
        } else {
            window = ready_window();
            ASSERT_FALSE(window.empty());
            c.start(window);
            e2e::sleep_ms(1500);
        }
        // The slowed work takes at least 10 s more; the program ends well before.
        ASSERT_EQ(e2e::run({XTEST_SEND, "close", window}), 0);
        EXPECT_EQ(app->wait_exit(5000), 0);
        e2e::run({"xdotool", "mouseup", "3"});
    }
}

TEST_F(LongWorkWindow, EscStopsAToggleAndTheWindowIsIdleAtOnce) {
    slow_down(false);
    const auto app = launch(false);
    const std::string window = ready_window();
    ASSERT_FALSE(window.empty());
    const std::string title = capture("xdotool getwindowname " + window);
    slow_down(true);
    ASSERT_EQ(xtest("double Shift_L 0.14 sleep 1.5 key Escape"), 0);
    // Reads are fast again: a walk that went on would end and retitle the window in a moment.
    slow_down(false);
    e2e::sleep_ms(3000);
    EXPECT_EQ(capture("xdotool getwindowname " + window), title);
    // Idle: the quit chord ends it.
    ASSERT_EQ(xtest("down Control_L sleep 0.05 key q sleep 0.3 up Control_L"), 0);
    EXPECT_EQ(app->wait_exit(5000), 0);
}

}  // namespace
