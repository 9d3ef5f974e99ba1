// The mouse in the real window under Xvfb: a click puts the cursor line on the row clicked, a
// wheel notch moves it one line, a right-to-left drag of the right button opens the
// right-side panel, and a click on its PgDn button pages down. The last frame matches, pixel
// for pixel, what the headless back end draws for the same input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "tests/e2e/app/program_folder.h"
#include "tests/e2e/app/program_window.h"
#include "tests/e2e/console/harness.h"

namespace {

namespace fs = std::filesystem;
using e2e::capture;
using e2e::Picture;
using e2e::read_ppm;

constexpr int kCellWidth = 8, kCellHeight = 16;  // the default font
constexpr uint32_t kInverseBackground = 0x009E9E, kNormalBackground = 0x000000,
                   kPanelBackground = 0x21637A;

class MouseInWindow : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { xvfb_ = std::make_unique<e2e::Xvfb>(); }
    static void TearDownTestSuite() { xvfb_.reset(); }

    void SetUp() override {
        root_ = fs::temp_directory_path() / ("brimlow-e2e-pointer-" + std::to_string(getpid()));
        fs::remove_all(root_);
        home_ = root_ / "home";
        start_ = root_ / "tree" / "start";
        fs::create_directories(start_);
        // 120 x 48 list rows: tall enough for the panel; 127 lines: more than two pages.
        e2e::make_program_folder(home_, "\n120\n48\n");
        for (int i = 0; i < 120; ++i)
            std::ofstream(start_ / ("file" + std::to_string(i) + ".txt")) << "x";
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // The root-window pixel at the middle of a cell.
    int px(int column) const { return x_ + (column - 1) * kCellWidth + kCellWidth / 2; }
    int py(int row) const { return y_ + (row - 1) * kCellHeight + kCellHeight / 2; }
    uint32_t pixel(int column, int row) const {
        // Column 1 of a list row is a blank: its middle pixel shows the row's background.
        const e2e::Grab g = e2e::grab_root(px(column), py(row), 1, 1);
        return g.pixels.empty() ? 0xFFFFFFFF : g.pixels[0];
    }
    void xdo(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        ASSERT_EQ(e2e::run(argv), 0);
    }
    void move_to(int column, int row) {
        xdo({"mousemove", std::to_string(px(column)), std::to_string(py(row))});
    }
    // Waits until the cell shows `colour`.
    bool becomes(int column, int row, uint32_t colour) {
        for (int i = 0; i < e2e::kPatience / 100; ++i) {
            if (pixel(column, row) == colour) return true;
            e2e::sleep_ms(100);
        }
        return false;
    }

    static std::unique_ptr<e2e::Xvfb> xvfb_;
    fs::path root_, home_, start_;
    int x_ = 0, y_ = 0;
};

std::unique_ptr<e2e::Xvfb> MouseInWindow::xvfb_;

TEST_F(MouseInWindow, ClickWheelDragToThePanelAndItsPgDnButton) {
    e2e::Child app({"sh", "-c",
                    "cd '" + start_.string() + "' && exec '" + (home_ / "brimlow").string() + "'"});
    const std::string window = e2e::program_window();
    ASSERT_FALSE(window.empty()) << "no window with the final title";
    ASSERT_TRUE(e2e::window_origin(std::stoul(window), x_, y_));
    ASSERT_TRUE(becomes(1, 1, kInverseBackground)) << "no cursor line on row 1";

    move_to(30, 10);
    e2e::sleep_ms(300);
    xdo({"click", "1"});
    EXPECT_TRUE(becomes(1, 10, kInverseBackground)) << "the click did not move the cursor line";
    EXPECT_EQ(pixel(1, 1), kNormalBackground);

    xdo({"click", "5"});  // one notch towards the user
    EXPECT_TRUE(becomes(1, 11, kInverseBackground)) << "the wheel did not move one line";
    EXPECT_EQ(pixel(1, 10), kNormalBackground);
    EXPECT_EQ(pixel(1, 12), kNormalBackground);

    move_to(110, 20);
    e2e::sleep_ms(300);
    xdo({"mousedown", "3"});
    e2e::sleep_ms(100);
    move_to(70, 20);
    e2e::sleep_ms(100);
    move_to(40, 20);
    e2e::sleep_ms(100);
    xdo({"mouseup", "3"});
    // The panel's inside, between its top edge and its first button, in colour 5.
    EXPECT_TRUE(becomes(100, 2, kPanelBackground)) << "the drag did not open the panel";

    move_to(100, 44);  // PgDn: rows 43-45 of the panel
    e2e::sleep_ms(300);
    xdo({"click", "1"});

    // The same input on the headless back end: the same frame.
    const fs::path shot = root_ / "headless.ppm";
    std::ofstream(root_ / "script.txt")
        << "wait 3\nmouse 30 10\nwait 0.3\npress 1\nrelease 1\nwait 0.5\nwheel 1\nwait 0.5\n"
           "mouse 110 20\nwait 0.3\npress 2\nwait 0.1\nmouse 70 20\nwait 0.1\nmouse 40 20\n"
           "wait 0.1\nrelease 2\nwait 0.5\nmouse 100 44\nwait 0.3\npress 1\nrelease 1\nwait 1.5\n"
           "screenshot "
        << shot.string() << "\ndump\n";
    ASSERT_EQ(e2e::run({BRIMLOW_HEADLESS, "--home", home_.string(), "--start", start_.string(),
                        "--out", (root_ / "dumps.txt").string(), (root_ / "script.txt").string()}),
              0);
    const Picture expected = read_ppm(shot);
    ASSERT_EQ(expected.width, 120 * kCellWidth);
    ASSERT_EQ(expected.height, 49 * kCellHeight);
    EXPECT_TRUE(e2e::window_shows(x_, y_, expected));
    // Paged down: the cursor line stays on row 11, now line 59 (the status row's position).
    EXPECT_EQ(pixel(1, 11), kInverseBackground);
    std::ifstream dumps(root_ / "dumps.txt");
    std::string row, status;
    for (int i = 0; i < 49 && std::getline(dumps, row); ++i) status = row;
    EXPECT_NE(status.find("Offset: 046%; Line: 059]"), std::string::npos) << status;

    ASSERT_EQ(e2e::run({XTEST_SEND, "close", window}), 0);
    EXPECT_EQ(app.wait_exit(e2e::kPatience), 0);
}

}  // namespace
