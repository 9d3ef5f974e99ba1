// A quiet window: over a network connection to an X server (the program's DISPLAY through
// byte-counter, to an Xvfb that offers no shared memory, as ssh -X gives), a window that nobody
// touches sends the server nothing, a window covered and uncovered repaints what was lost and
// goes quiet again, a Down sends about the pixels of the rows it changed, and through a relay
// that holds every chunk 20 ms each way the double tap, the hold and the drag still fire as
// they do locally; a key released while another window has the focus is released in the
// program; and the X server gone while the program is idle ends it with status 1.
// gtest before Xlib, whose None is a macro.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
// clang-format on

#include <filesystem>
#include <fstream>
#include <memory>

#include "tests/e2e/app/program_folder.h"
#include "tests/e2e/app/program_window.h"
#include "tests/e2e/console/harness.h"

namespace {

namespace fs = std::filesystem;
using e2e::capture;

constexpr int kColumns = 100, kRows = 30, kCellWidth = 8, kCellHeight = 16;

// An Xvfb that takes TCP connections and offers no shared memory, on the first free display of
// :70-:89, and byte-counter relaying port 6000 + (display + 10) to it.
class RemoteDisplay {
  public:
    RemoteDisplay(const fs::path& log, double delay_ms) {
        for (int n = 70; n < 90 && xvfb_ <= 0; ++n) {
            if (fs::exists("/tmp/.X" + std::to_string(n) + "-lock") ||
                fs::exists("/tmp/.X" + std::to_string(n + 10) + "-lock"))
                continue;
            const std::string name = ":" + std::to_string(n);
            xvfb_ = e2e::spawn({"Xvfb", name, "-screen", "0", "1280x1024x24", "-noreset", "-listen",
                                "tcp", "-ac", "-extension", "MIT-SHM"},
                               -1);
            for (int i = 0; i < 200; ++i) {
                if (Display* d = XOpenDisplay(name.c_str())) {
                    XCloseDisplay(d);
                    direct_ = name;
                    break;
                }
                e2e::sleep_ms(50);
            }
            if (direct_.empty()) {
                kill(xvfb_, SIGTERM);
                waitpid(xvfb_, nullptr, 0);
                xvfb_ = 0;
                continue;
            }
            relayed_ = "localhost:" + std::to_string(n + 10);
            std::vector<std::string> argv = {BYTE_COUNTER, "--listen",  std::to_string(6010 + n),
                                             "--connect",  "127.0.0.1", std::to_string(6000 + n),
                                             "--log",      log.string()};
            if (delay_ms > 0) {
                argv.push_back("--delay");
                argv.push_back(std::to_string(delay_ms));
            }
            relay_ = e2e::spawn(argv, -1);
            e2e::sleep_ms(300);
        }
        setenv("DISPLAY", direct_.c_str(), 1);
    }
    ~RemoteDisplay() {
        stop_server();
        if (relay_ > 0) {
            kill(relay_, SIGTERM);
            waitpid(relay_, nullptr, 0);
        }
    }
    void stop_server() {
        if (xvfb_ <= 0) return;
        kill(xvfb_, SIGTERM);
        waitpid(xvfb_, nullptr, 0);
        xvfb_ = 0;
    }
    const std::string& direct() const { return direct_; }    // for the test's own tools
    const std::string& relayed() const { return relayed_; }  // for the program

  private:
    pid_t xvfb_ = 0, relay_ = 0;
    std::string direct_, relayed_;
};

struct Bytes {
    unsigned long long up = 0, down = 0;
};
Bytes counts(const fs::path& log) {
    Bytes b;
    std::ifstream(log) >> b.up >> b.down;
    return b;
}

class QuietWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("brimlow-e2e-quiet-" + std::to_string(getpid()));
        fs::remove_all(root_);
        home_ = root_ / "home";
        start_ = root_ / "tree" / "start";
        fs::create_directories(start_);
        e2e::make_program_folder(
            home_, "\n" + std::to_string(kColumns) + "\n" + std::to_string(kRows - 1) + "\n");
        for (int i = 0; i < 120; ++i) {
            fs::create_directories(start_ / ("dir" + std::to_string(i)));
            std::ofstream(start_ / ("dir" + std::to_string(i)) / "a.txt") << "x";
        }
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    // The program in start_, on `display`; its window once start-up is through.
    std::unique_ptr<e2e::Child> start(const std::string& display) {
        auto app = std::make_unique<e2e::Child>(std::vector<std::string>{
            "sh", "-c",
            "cd '" + start_.string() + "' && DISPLAY=" + display + " exec '" +
                (home_ / "brimlow").string() + "' > /dev/null"});
        window_ = e2e::program_window();
        return app;
    }
    // What the headless driver draws for `script` (run after a start-up), as a picture.
    e2e::Picture headless(const std::string& script) {
        const fs::path shot = root_ / "headless.ppm", file = root_ / "script.txt";
        std::ofstream(file) << "wait 3\n"
                            << script << "wait 1\nscreenshot " << shot.string() << "\n";
        e2e::run({BRIMLOW_HEADLESS, "--home", home_.string(), "--start", start_.string(),
                  file.string()});
        return e2e::read_ppm(shot);
    }
    void xtest(const std::vector<std::string>& commands) {
        std::vector<std::string> argv = {XTEST_SEND};
        argv.insert(argv.end(), commands.begin(), commands.end());
        ASSERT_EQ(e2e::run(argv), 0);
    }
    void point_at(int x, int y) {
        ASSERT_EQ(e2e::run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}), 0);
        e2e::sleep_ms(300);
    }
    // The pixel of a cell's middle: where start-up puts the pointer (the ribbon's column).
    int px(int column) const { return x_ + (column - 1) * kCellWidth + kCellWidth / 2; }
    int py(int row) const { return y_ + (row - 1) * kCellHeight + kCellHeight / 2; }

    fs::path root_, home_, start_;
    std::string window_;
    int x_ = 0, y_ = 0;
};

TEST_F(QuietWindow, AnIdleWindowSendsNothingAndAnExposedOneRepaintsAndGoesQuiet) {
    const fs::path log = root_ / "bytes";
    RemoteDisplay display(log, 0);
    ASSERT_FALSE(display.direct().empty()) << "no Xvfb with TCP";
    auto app = start(display.relayed());
    ASSERT_FALSE(window_.empty()) << "no window with the final title";
    ASSERT_TRUE(e2e::window_origin(std::stoul(window_), x_, y_));
    const e2e::Picture first = headless("");
    ASSERT_TRUE(e2e::window_shows(x_, y_, first));

    e2e::sleep_ms(1000);
    Bytes before = counts(log);
    e2e::sleep_ms(3000);
    Bytes after = counts(log);
    EXPECT_EQ(after.up - before.up, 0u) << "requests to the X server while idle";
    EXPECT_EQ(after.down - before.down, 0u) << "the X server's answers and events while idle";

    // Covered by another window and uncovered: the lost part is repainted, then quiet again.
    Display* d = XOpenDisplay(display.direct().c_str());
    ASSERT_NE(d, nullptr);
    const Window cover =
        XCreateSimpleWindow(d, DefaultRootWindow(d), x_ + 50, y_ + 50, 300, 200, 0, 0, 0xFF00FF);
    XMapRaised(d, cover);
    XSync(d, False);
    e2e::sleep_ms(500);
    XUnmapWindow(d, cover);
    XSync(d, False);
    EXPECT_TRUE(e2e::window_shows(x_, y_, first));
    e2e::sleep_ms(1000);
    before = counts(log);
    e2e::sleep_ms(3000);
    after = counts(log);
    EXPECT_EQ(after.up - before.up, 0u) << "requests to the X server while idle after the expose";
    XDestroyWindow(d, cover);
    XCloseDisplay(d);

    // A Down: the two rows of the cursor line and the status row's position part, as an
    // image of those rectangles only (four bytes a pixel), not of the window.
    before = counts(log);
    xtest({"key", "Down"});
    EXPECT_TRUE(e2e::window_shows(x_, y_, headless("tap Down\n")));
    e2e::sleep_ms(500);
    after = counts(log);
    const unsigned long long row = kColumns * kCellWidth * kCellHeight * 4;
    EXPECT_LT(after.up - before.up, 3 * row) << "a Down sent more than three rows of pixels";
    EXPECT_GT(after.up - before.up, row) << "a Down sent less than a row of pixels";
}

TEST_F(QuietWindow, GesturesFireThroughASlowConnection) {
    const fs::path log = root_ / "bytes";
    RemoteDisplay display(log, 20);  // 20 ms each way
    ASSERT_FALSE(display.direct().empty()) << "no Xvfb with TCP";
    auto app = start(display.relayed());
    ASSERT_FALSE(window_.empty()) << "no window with the final title";
    ASSERT_TRUE(e2e::window_origin(std::stoul(window_), x_, y_));
    ASSERT_TRUE(e2e::window_shows(x_, y_, headless("")));
    // The pointer where start-up puts it, so keys go to the window.
    point_at(px(kColumns - 2), py(kRows - 1 - 9));
    // A double tap of left Shift: the tree view of files.
    xtest({"double", "Shift_L", "0.2"});
    std::string script =
        "down LShift\nwait 0.05\nup LShift\nwait 0.15\ndown LShift\nwait 0.05\n"
        "up LShift\nwait 2\n";
    EXPECT_TRUE(e2e::window_shows(x_, y_, headless(script)));
    // A right-to-left drag of the right button: the right-side panel.
    point_at(px(90), py(10));
    ASSERT_EQ(e2e::run({"xdotool", "mousedown", "3"}), 0);
    e2e::sleep_ms(100);
    point_at(px(60), py(10));
    point_at(px(30), py(10));
    ASSERT_EQ(e2e::run({"xdotool", "mouseup", "3"}), 0);
    // A hold of the right button, still, for more than 4 s: back to the directory view.
    point_at(px(20), py(12));
    ASSERT_EQ(e2e::run({"xdotool", "mousedown", "3"}), 0);
    e2e::sleep_ms(4600);
    ASSERT_EQ(e2e::run({"xdotool", "mouseup", "3"}), 0);
    script +=
        "mouse 90 10\nwait 0.3\npress 2\nwait 0.1\nmouse 60 10\nwait 0.3\nmouse 30 10\n"
        "wait 0.3\nrelease 2\nwait 0.3\nmouse 20 12\nwait 0.3\npress 2\nwait 4.6\n"
        "release 2\nwait 1\n";
    EXPECT_TRUE(e2e::window_shows(x_, y_, headless(script)));
}

TEST_F(QuietWindow, AKeyLetGoInAnotherWindowIsLetGoInTheProgram) {
    e2e::Xvfb x;
    auto app = start(x.name());
    ASSERT_FALSE(window_.empty()) << "no window with the final title";
    ASSERT_TRUE(e2e::window_origin(std::stoul(window_), x_, y_));
    // Another window, beside the program's; without a window manager the focus follows the
    // pointer.
    Display* d = XOpenDisplay(x.name().c_str());
    ASSERT_NE(d, nullptr);
    const Window other = XCreateSimpleWindow(
        d, DefaultRootWindow(d), x_ + kColumns * kCellWidth + 50, 100, 200, 200, 0, 0, 0x808080);
    XSelectInput(d, other, KeyPressMask | KeyReleaseMask);
    XMapRaised(d, other);
    XSync(d, False);
    point_at(px(kColumns - 2), py(kRows - 1 - 9));
    xtest({"down", "Shift_L"});
    e2e::sleep_ms(300);
    point_at(x_ + kColumns * kCellWidth + 150, 200);  // into the other window
    xtest({"up", "Shift_L"});
    e2e::sleep_ms(300);
    point_at(px(kColumns - 2), py(kRows - 1 - 9));
    // Left Shift must be up in the program: a double tap now shows the tree view.
    xtest({"double", "Shift_L", "0.2"});
    EXPECT_TRUE(e2e::window_shows(
        x_, y_,
        headless("down LShift\nwait 0.05\nup LShift\nwait 0.15\ndown LShift\nwait 0.05\nup "
                 "LShift\nwait 2\n")));
    XDestroyWindow(d, other);
    XCloseDisplay(d);
}

TEST_F(QuietWindow, TheXServerGoneWhileIdleEndsTheProgramWithStatusOne) {
    const fs::path log = root_ / "bytes";
    auto display = std::make_unique<RemoteDisplay>(log, 0);
    ASSERT_FALSE(display->direct().empty()) << "no Xvfb with TCP";
    auto app = start(display->relayed());
    ASSERT_FALSE(window_.empty()) << "no window with the final title";
    e2e::sleep_ms(1000);
    display->stop_server();
    const int status = app->wait_exit(e2e::kPatience);
    EXPECT_EQ(status, 1);
}

}  // namespace
