// The program's standard streams in the real window under Xvfb. Started with standard output,
// or all three standard descriptors, closed, it shows its list as the headless back end draws
// it, with descriptors 0-2 on /dev/null (the X connection never takes one of them, so the
// echo never reaches the X server) and no X error. With standard output a full pipe that
// nobody reads, start-up's walk waits for it and the window keeps answering: it shows the
// walk's progress, repaints what an expose lost, and Esc stops the walk (start-up goes on);
// a close ends the program within half a second with status 0, also right after that Esc and
// when an Esc follows the close. What the pipe holds then is the first lines of the echo.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/app/program_folder.h"
#include "tests/e2e/app/program_window.h"
#include "tests/e2e/console/harness.h"

namespace {

namespace fs = std::filesystem;
using e2e::Picture;

class StandardStreamsWindow : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { xvfb_ = std::make_unique<e2e::Xvfb>(); }
    static void TearDownTestSuite() { xvfb_.reset(); }

    void SetUp() override {
        root_ = fs::temp_directory_path() / ("brimlow-e2e-streams-" + std::to_string(getpid()));
        fs::remove_all(root_);
        home_ = root_ / "home";
        // The listed directory's parent is shown too (".."): nothing else is written there.
        start_ = root_ / "tree" / "start";
        fs::create_directories(start_ / "docs");
        e2e::make_program_folder(home_, "\n120\n30\n");
    }
    void small_tree() {
        for (int i = 0; i < 30; ++i)
            std::ofstream(start_ / ("file" + std::to_string(i) + ".txt")) << "x";
        std::ofstream(start_ / "docs" / "inner.pdf") << "pdf";
    }
    // An echo well past what a pipe and the echo's own blocks hold: 9,000 files with long
    // names in 30 folders.
    void large_tree() {
        for (int d = 0; d < 30; ++d) {
            const fs::path folder = start_ / ("folder" + std::to_string(d));
            fs::create_directories(folder);
            for (int f = 0; f < 300; ++f)
                std::ofstream(folder / (std::to_string(f) + std::string(150, 'n'))) << "x";
        }
    }
    // The headless back end's run of `script`: its dump's rows, its picture (when the script
    // takes one into `shot`) and its standard output.
    std::vector<std::string> headless(const std::string& script, std::string* printed = nullptr) {
        std::ofstream(root_ / "script.txt") << script;
        const int out = open((root_ / "printed.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const pid_t pid =
            e2e::spawn({BRIMLOW_HEADLESS, "--home", home_.string(), "--start", start_.string(),
                        "--out", (root_ / "dump.txt").string(), (root_ / "script.txt").string()},
                       out);
        close(out);
        int status = 0;
        waitpid(pid, &status, 0);
        std::vector<std::string> rows;
        std::ifstream dumped(root_ / "dump.txt");
        for (std::string row; std::getline(dumped, row) && row != "----";) rows.push_back(row);
        if (printed != nullptr) {
            std::ifstream in(root_ / "printed.txt", std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            *printed = text.str();
        }
        return rows;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // The headless back end's picture of the list after start-up.
    Picture headless_list() {
        const fs::path shot = root_ / "list.ppm";
        std::ofstream(root_ / "list.txt") << "wait 3\nscreenshot " << shot.string() << "\n";
        e2e::run({BRIMLOW_HEADLESS, "--home", home_.string(), "--start", start_.string(), "--out",
                  (root_ / "list.out").string(), (root_ / "list.txt").string()});
        return e2e::read_ppm(shot);
    }
    // The program started in the tree, its standard descriptors as `redirections` (sh syntax)
    // leave them.
    std::unique_ptr<e2e::Child> launch(const std::string& redirections) {
        return std::make_unique<e2e::Child>(
            std::vector<std::string>{"sh", "-c",
                                     "cd '" + start_.string() + "' && exec '" +
                                         (home_ / "brimlow").string() + "' " + redirections});
    }

    static std::unique_ptr<e2e::Xvfb> xvfb_;
    fs::path root_, home_, start_;
};

std::unique_ptr<e2e::Xvfb> StandardStreamsWindow::xvfb_;

std::string descriptor_target(pid_t pid, int fd) {
    char target[PATH_MAX] = "";
    const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : "(closed)";
}

TEST_F(StandardStreamsWindow, ClosedStandardDescriptorsAreOpenedOnDevNull) {
    small_tree();
    const Picture expected = headless_list();
    ASSERT_EQ(expected.width, 120 * 8);
    const fs::path errors = root_ / "stderr.txt";
    struct Case {
        std::string redirections;
        std::vector<int> closed;
    };
    for (const Case& c :
         {Case{">&- 2> '" + errors.string() + "'", {1}}, Case{"<&- >&- 2>&-", {0, 1, 2}}}) {
        SCOPED_TRACE(c.redirections);
        fs::remove(errors);
        const auto app = launch(c.redirections);
        const std::string window = e2e::program_window();
        ASSERT_FALSE(window.empty()) << "start-up did not end";
        int x = 0, y = 0;
        ASSERT_TRUE(e2e::window_origin(std::stoul(window), x, y));
        EXPECT_TRUE(e2e::window_shows(x, y, expected));
        for (int fd : c.closed)
            EXPECT_EQ(descriptor_target(app->pid(), fd), "/dev/null") << "descriptor " << fd;
        ASSERT_EQ(e2e::run({XTEST_SEND, "close", window}), 0);
        EXPECT_EQ(app->wait_exit(10000), 0);
        if (fs::exists(errors)) {
            std::ifstream in(errors);
            std::stringstream text;
            text << in.rdbuf();
            EXPECT_EQ(text.str().find("X error"), std::string::npos) << text.str();
        }
    }
}

// Part of a picture.
Picture crop(const Picture& p, int x, int y, int width, int height) {
    Picture part;
    part.width = width;
    part.height = height;
    for (int row = y; row < y + height; ++row)
        for (int col = x; col < x + width; ++col)
            part.pixels.push_back(p.pixels[size_t(row) * p.width + col]);
    return part;
}

// Whether the cell row of the window at (x, y) comes to hold `block` (whole cells of 8 x 16
// pixels) at any column within `timeout_ms`.
bool row_comes_to_hold(int x, int y, int columns, const Picture& block, int timeout_ms = 10000) {
    const auto deadline = e2e::Clock::now() + std::chrono::milliseconds(timeout_ms);
    do {
        const e2e::Grab row = e2e::grab_root(x, y, columns * 8, 16);
        for (int at = 0; row.width > 0 && at + block.width <= row.width; at += 8) {
            bool same = true;
            for (int py = 0; py < 16 && same; ++py)
                for (int px = 0; px < block.width && same; ++px)
                    same = row.at(at + px, py) == block.pixels[size_t(py) * block.width + px];
            if (same) return true;
        }
        e2e::sleep_ms(50);
    } while (e2e::Clock::now() < deadline);
    return false;
}

// The exit status of `pid` once it ended within `timeout_ms` of `since`, else -1.
int exit_within(pid_t pid, e2e::Clock::time_point since, int timeout_ms) {
    const auto deadline = since + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (e2e::Clock::now() > deadline) return -1;
        e2e::sleep_ms(2);
    }
}

TEST_F(StandardStreamsWindow, AFullPipeThatNobodyReadsNeverHoldsTheWindow) {
    large_tree();
    constexpr int kColumns = 120, kRows = 31;
    // The echo as a file gets it; the window during the walk (the start-up report above the
    // status row); the progress text as the status row shows it.
    std::string echo;
    const fs::path walking = root_ / "walking.ppm", progress = root_ / "progress.ppm";
    headless("wait 3\n", &echo);
    headless("after-work walk 1\nscreenshot " + walking.string() + "\n");
    const std::vector<std::string> rows = headless(
        "workrate 1000\nafter-work walk 700\ndump\nscreenshot " + progress.string() + "\n");
    ASSERT_EQ(rows.size(), size_t{kRows});
    const std::string offer = "To skip the rest, press 'Esc', ";
    const size_t offered = rows.back().find(offer);
    ASSERT_NE(offered, std::string::npos) << rows.back();
    const Picture report =
        crop(e2e::read_ppm(walking), 9 * 8, 0, (kColumns - 9) * 8, (kRows - 1) * 16);
    const Picture offer_cells = crop(e2e::read_ppm(progress), static_cast<int>(offered) * 8,
                                     (kRows - 1) * 16, static_cast<int>(offer.size()) * 8, 16);

    struct Case {
        const char* what;
        const char* keys_first;  // sent before the close, in the window ("": none)
        const char* with_close;  // sent right after the close
    };
    const Case cases[] = {
        {"a close", "", ""},
        {"Esc, then a close", "key Escape", ""},
        {"a close, then Esc", "", "key Escape"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        const pid_t app = e2e::spawn(
            {"sh", "-c",
             "cd '" + start_.string() + "' && exec '" + (home_ / "brimlow").string() + "'"},
            ends[1]);
        close(ends[1]);
        std::string window;
        for (int i = 0; i < 200 && window.empty(); ++i, e2e::sleep_ms(100))
            window =
                e2e::capture("xdotool search --name 'Current Directory: ' 2>/dev/null | head -1");
        ASSERT_FALSE(window.empty());
        // The walk waits: the pipe stands full, its bytes unchanged.
        int last = -1, still = 0, capacity = fcntl(ends[0], F_GETPIPE_SZ);
        for (int i = 0; i < 2000 && still < 30; ++i, e2e::sleep_ms(10)) {
            int waiting = 0;
            ioctl(ends[0], FIONREAD, &waiting);
            still = waiting == last && waiting > capacity / 2 ? still + 1 : 0;
            last = waiting;
        }
        ASSERT_EQ(still, 30) << "the pipe did not fill";
        int x = 0, y = 0;
        ASSERT_TRUE(e2e::window_origin(std::stoul(window), x, y));
        EXPECT_TRUE(e2e::window_shows(x + 9 * 8, y, report));
        EXPECT_TRUE(row_comes_to_hold(x, y + (kRows - 1) * 16, kColumns, offer_cells))
            << "no progress on the status row";
        // An expose: the window unmapped and mapped again is drawn again.
        ASSERT_EQ(e2e::run({"xdotool", "windowunmap", "--sync", window}), 0);
        ASSERT_EQ(e2e::run({"xdotool", "windowmap", "--sync", window}), 0);
        EXPECT_TRUE(e2e::window_shows(x + 9 * 8, y, report));
        if (*c.keys_first != '\0') {
            e2e::run({"xdotool", "mousemove", std::to_string(x + 100), std::to_string(y + 100)});
            std::vector<std::string> keys = {XTEST_SEND};
            std::istringstream words(c.keys_first);
            for (std::string w; words >> w;) keys.push_back(w);
            ASSERT_EQ(e2e::run(keys), 0);
            // The walk stopped and start-up went on: the main title, the pipe still full.
            EXPECT_FALSE(e2e::program_window().empty()) << "start-up did not go on";
        }
        const auto closed = e2e::Clock::now();
        std::vector<std::string> send = {XTEST_SEND, "close", window};
        std::istringstream words(c.with_close);
        for (std::string w; words >> w;) send.push_back(w);
        ASSERT_EQ(e2e::run(send), 0);
        // The promise to the user: closed while the echo waits, the program ends at once.
        const int status = exit_within(app, closed, 500);
        if (status == -1) {
            kill(app, SIGKILL);
            waitpid(app, nullptr, 0);
        }
        EXPECT_EQ(status, 0);
        std::string held;
        char buffer[65536];
        for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
            held.append(buffer, static_cast<size_t>(n));
        close(ends[0]);
        EXPECT_EQ(echo.compare(0, held.size(), held), 0) << "not the echo's first lines";
        EXPECT_GT(held.size(), size_t{0});
    }
}

}  // namespace
