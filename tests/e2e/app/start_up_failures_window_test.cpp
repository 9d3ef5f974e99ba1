// What a desktop user meets when start-up fails, in the real window under Xvfb: a path pool
// that cannot be reserved is reported in the window (and on standard error) until a key ends
// the program with status 1; a font file that is missing is named in the start-up report while
// the built-in font stands in. The report's line is compared, pixel for pixel and past its
// time stamp, with the headless back end's picture of the same start-up.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "tests/e2e/app/program_folder.h"
#include "tests/e2e/app/program_window.h"
#include "tests/e2e/console/harness.h"

namespace {

namespace fs = std::filesystem;
using e2e::capture;
using e2e::Picture;

class StartUpFailures : public ::testing::Test {
  protected:
    // Wide enough for 186 x 49 cells of 8 x 16 pixels.
    static void SetUpTestSuite() { xvfb_ = std::make_unique<e2e::Xvfb>("1600x1024x24"); }
    static void TearDownTestSuite() { xvfb_.reset(); }

    void SetUp() override {
        root_ = fs::temp_directory_path() / ("brimlow-e2e-fail-" + std::to_string(getpid()));
        fs::remove_all(root_);
        home_ = root_ / "home";
        start_ = root_ / "start";
        fs::create_directories(start_);
        std::ofstream(start_ / "a.txt") << "a";
        e2e::make_program_folder(home_, "");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // The headless back end's picture and text of the start-up after `seconds`.
    Picture headless(double seconds, std::vector<std::string>& rows) {
        const fs::path shot = root_ / "headless.ppm";
        std::ofstream(root_ / "script.txt")
            << "wait " << seconds << "\nscreenshot " << shot.string() << "\ndump\n";
        e2e::run({BRIMLOW_HEADLESS, "--home", home_.string(), "--start", start_.string(), "--out",
                  (root_ / "dump.txt").string(), (root_ / "script.txt").string()});
        std::ifstream dumped(root_ / "dump.txt");
        rows.clear();
        for (std::string row; std::getline(dumped, row) && row != "----";) rows.push_back(row);
        return e2e::read_ppm(shot);
    }

    std::unique_ptr<e2e::Child> launch() {
        return std::make_unique<e2e::Child>(std::vector<std::string>{
            "sh", "-c",
            "cd '" + start_.string() + "' && exec '" + (home_ / "brimlow").string() + "' 2> '" +
                (root_ / "stderr.txt").string() + "'"});
    }
    std::string standard_error() {
        std::ifstream in(root_ / "stderr.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    static std::unique_ptr<e2e::Xvfb> xvfb_;
    fs::path root_, home_, start_;
};

std::unique_ptr<e2e::Xvfb> StartUpFailures::xvfb_;

// The row of `rows` that holds `text`, or -1.
int row_with(const std::vector<std::string>& rows, const std::string& text) {
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].find(text) != std::string::npos) return static_cast<int>(i);
    return -1;
}

// Whether the window at (x, y) comes to show cell row `row` of `picture` from column 10 on
// (after the time stamp), 8 x 16 pixel cells.
::testing::AssertionResult shows_row(int x, int y, const Picture& picture, int row) {
    Picture part;
    part.width = picture.width - 9 * 8;
    part.height = 16;
    for (int py = 0; py < 16; ++py)
        for (int px = 0; px < part.width; ++px)
            part.pixels.push_back(
                picture.pixels[size_t(row * 16 + py) * picture.width + 9 * 8 + px]);
    return e2e::window_shows(x + 9 * 8, y + row * 16, part);
}

// The id of the window whose title has `text`, or "" after 20 s; then a moment for the
// window to reach the place the program moves it to.
std::string window_titled(const std::string& text) {
    for (int i = 0; i < 200; ++i, e2e::sleep_ms(100)) {
        const std::string w = capture("xdotool search --name '" + text + "' 2>/dev/null | head -1");
        if (!w.empty()) {
            e2e::sleep_ms(1500);
            return w;
        }
    }
    return "";
}

TEST_F(StartUpFailures, APoolThatCannotBeReservedIsShownUntilAKeyEndsTheProgram) {
    std::ofstream(home_ / "Brimlow.ini") << "\n120\n30\n1000000\n";
    std::vector<std::string> rows;
    const Picture expected = headless(5, rows);
    const int row = row_with(rows, "The path pool of 1000000 GB cannot be reserved (");
    ASSERT_GE(row, 0);
    EXPECT_NE(rows[static_cast<size_t>(row)].find("the fourth line of Brimlow.ini"),
              std::string::npos);

    const auto app = launch();
    const std::string window = window_titled("Current Directory: ");
    ASSERT_FALSE(window.empty());
    int x = 0, y = 0;
    ASSERT_TRUE(e2e::window_origin(std::stoul(window), x, y));
    EXPECT_TRUE(shows_row(x, y, expected, row));
    // It waits for the user, then ends with status 1; the message went to standard error too.
    EXPECT_EQ(app->wait_exit(1000), -1);
    ASSERT_EQ(e2e::run({"xdotool", "mousemove", std::to_string(x + 50), std::to_string(y + 50)}),
              0);
    ASSERT_EQ(e2e::run({XTEST_SEND, "key", "a"}), 0);
    EXPECT_EQ(app->wait_exit(e2e::kPatience), 1);
    EXPECT_NE(standard_error().find("Brimlow: The path pool of 1000000 GB cannot be reserved ("),
              std::string::npos)
        << standard_error();
}

TEST_F(StartUpFailures, AMissingFontIsNamedInTheReportWhileTheBuiltInFontStandsIn) {
    // No configuration: the resize wait keeps the report on screen until a key.
    fs::remove(home_ / "Px437_Portfolio_6x8.ttf");
    std::vector<std::string> rows;
    const Picture expected = headless(8, rows);
    const int row = row_with(rows, "Px437_Portfolio_6x8.ttf is missing or unreadable");
    ASSERT_GE(row, 0);

    const auto app = launch();
    const std::string window = window_titled("Current Directory: ");
    ASSERT_FALSE(window.empty());
    int x = 0, y = 0;
    ASSERT_TRUE(e2e::window_origin(std::stoul(window), x, y));
    EXPECT_TRUE(shows_row(x, y, expected, row));
    EXPECT_NE(standard_error().find("Px437_Portfolio_6x8.ttf is missing or unreadable"),
              std::string::npos);
    // The program goes on: closed, it ends with status 0.
    ASSERT_EQ(e2e::run({XTEST_SEND, "close", window}), 0);
    EXPECT_EQ(app->wait_exit(e2e::kPatience), 0);
}

}  // namespace
