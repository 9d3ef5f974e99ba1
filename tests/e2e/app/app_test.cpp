// The real program in a real window under Xvfb: its list, its title, its pixels against the
// headless back end's picture of the same directory, its exit when the window manager closes
// the window, and the counting walk's lines on standard output.
#include <gtest/gtest.h>
#include <utime.h>

#include <chrono>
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
using e2e::read_ppm;

class ProgramWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { xvfb_ = std::make_unique<e2e::Xvfb>(); }
    static void TearDownTestSuite() { xvfb_.reset(); }

    void SetUp() override {
        root_ = fs::temp_directory_path() / ("brimlow-e2e-" + std::to_string(getpid()));
        fs::remove_all(root_);
        home_ = root_ / "home";
        // The listed directory's parent is shown too (".."): nothing else is written there.
        start_ = root_ / "tree" / "start";
        fs::create_directories(start_ / "docs");
        // The program's folder: its binary, the fonts, a configuration of 120 x 31 cells.
        e2e::make_program_folder(home_, "\n120\n30\n");
        for (int i = 0; i < 40; ++i) {
            const fs::path f = start_ / ("file" + std::to_string(i) + ".txt");
            std::ofstream(f) << std::string(static_cast<size_t>(i * 37), 'x');
            utimbuf t{740000000 + i * 86400, 740000000 + i * 86400};
            utime(f.c_str(), &t);
        }
        std::ofstream(start_ / "docs" / "inner.pdf") << "pdf";
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    static std::unique_ptr<e2e::Xvfb> xvfb_;
    fs::path root_, home_, start_;
};

std::unique_ptr<e2e::Xvfb> ProgramWindow::xvfb_;

TEST_F(ProgramWindow, ShowsTheSameFrameAsHeadlessAndEndsWhenClosed) {
    const std::string start = fs::canonical(start_).string() + "/";
    e2e::Child app({"sh", "-c", "cd '" + start_.string() + "' && exec '" + (home_ / "brimlow").string() + "'"});

    // The final title appears once start-up is through.
    const std::string title = "Brimlow, 120x31, revision 7+++; Directory: " + start;
    const std::string window = e2e::program_window();
    ASSERT_FALSE(window.empty()) << "no window with the final title";
    EXPECT_EQ(capture("xdotool getwindowname " + window), title);

    // The same directory through the headless back end.
    const fs::path shot = root_ / "headless.ppm";
    std::ofstream(root_ / "script.txt") << "wait 3\nscreenshot " << shot.string() << "\n";
    ASSERT_EQ(e2e::run({BRIMLOW_HEADLESS, "--home", home_.string(), "--start", start_.string(),
                        "--out", (root_ / "dumps.txt").string(), (root_ / "script.txt").string()}),
              0);
    const Picture expected = read_ppm(shot);
    ASSERT_EQ(expected.width, 120 * 8);
    ASSERT_EQ(expected.height, 31 * 16);

    int x = 0, y = 0;
    ASSERT_TRUE(e2e::window_origin(std::stoul(window), x, y));
    EXPECT_TRUE(e2e::window_shows(x, y, expected));

    // Closed as a window manager closes it: the program ends with status 0.
    ASSERT_EQ(e2e::run({XTEST_SEND, "close", window}), 0);
    EXPECT_EQ(app.wait_exit(e2e::kPatience), 0);

    // The counting walk's lines arrived on standard output.
    const auto& lines = app.lines();
    auto has = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
    EXPECT_TRUE(has("FLDR:" + start));
    EXPECT_TRUE(has("FLDR:" + start + "docs/"));
    EXPECT_TRUE(has("FILE:" + start + "docs/inner.pdf"));
    EXPECT_TRUE(has("FILE:" + start + "file7.txt"));
}

// Keys in the real window: a double tap of left Shift walks the tree (the toggle titles the
// window with the list rows), Enter on a directory line enters it, Ctrl+Q ends the program.
TEST_F(ProgramWindow, DoubleTapEnterAndQuitChordInTheRealWindow) {
    // A small directory, so that every line is on the first page.
    start_ = root_ / "small";
    fs::create_directories(start_ / "docs");
    std::ofstream(start_ / "a.txt") << "a";
    const std::string start = fs::canonical(start_).string() + "/";
    // Where "docs" is listed: the headless back end reads the same directory stream.
    std::ofstream(root_ / "rows.txt") << "wait 2\ndump\n";
    ASSERT_EQ(e2e::run({BRIMLOW_HEADLESS, "--home", home_.string(), "--start", start_.string(),
                        "--out", (root_ / "rows.out").string(), (root_ / "rows.txt").string()}),
              0);
    std::ifstream dumped(root_ / "rows.out");
    int docs_row = -1;
    std::string row;
    for (int i = 0; i < 30 && std::getline(dumped, row); ++i)
        if (row.size() > 62 && row.substr(58, 5) == "docs ") docs_row = i;
    ASSERT_GE(docs_row, 0) << "docs is not on the first page";

    e2e::Child app({"sh", "-c", "cd '" + start_.string() + "' && exec '" + (home_ / "brimlow").string() + "'"});
    const std::string window = e2e::program_window();
    ASSERT_FALSE(window.empty()) << "no window with the final title";
    auto title_becomes = [&](const std::string& want) {
        for (int i = 0; i < e2e::kPatience / 100; ++i) {
            if (capture("xdotool getwindowname " + window) == want) return true;
            e2e::sleep_ms(100);
        }
        return false;
    };
    // Keys go to the window under the pointer.
    int x = 0, y = 0;
    ASSERT_TRUE(e2e::window_origin(std::stoul(window), x, y));
    ASSERT_EQ(e2e::run({"xdotool", "mousemove", std::to_string(x + 100), std::to_string(y + 100)}), 0);
    e2e::sleep_ms(1000);

    // Presses 0.14 s apart, timed by the server: a double tap however busy the machine is.
    const std::string tap = "double Shift_L 0.14";
    auto xtest = [&](const std::string& commands) {
        std::vector<std::string> argv = {XTEST_SEND};
        std::istringstream words(commands);
        for (std::string w; words >> w;) argv.push_back(w);
        return e2e::run(argv);
    };
    ASSERT_EQ(xtest(tap), 0);
    EXPECT_TRUE(title_becomes("Brimlow, 120x30, revision 7+++; Directory: " + start));
    e2e::sleep_ms(1500);
    ASSERT_EQ(xtest(tap), 0);  // back to the directory list
    e2e::sleep_ms(1500);
    std::string keys;
    for (int i = 0; i < docs_row; ++i) keys += "key Down sleep 0.05 ";
    ASSERT_EQ(xtest(keys + "key Return"), 0);
    EXPECT_TRUE(title_becomes("Brimlow, 120x30, revision 7+++; Directory: " + start + "docs/"));
    e2e::sleep_ms(1000);

    ASSERT_EQ(xtest("down Control_L sleep 0.05 key q sleep 0.3 up Control_L"), 0);
    EXPECT_EQ(app.wait_exit(e2e::kPatience), 0);
}

// F2 in the real window sorts by size: after the sort and one line down, the window shows the
// headless back end's picture of the same keys pixel for pixel (the size column of the row
// the cursor left in colour 11).
TEST_F(ProgramWindow, SortBySizeInTheRealWindow) {
    const fs::path shot = root_ / "sorted.ppm";
    // The pointer where the window's test puts it: off the tool ribbon, over the list.
    std::ofstream(root_ / "sort.txt") << "wait 3\nmouse 13 7\nwait 0.2\ntap F2\nwait 1.5\ntap Down\nwait 0.5\nscreenshot "
                                      << shot.string() << "\n";
    ASSERT_EQ(e2e::run({BRIMLOW_HEADLESS, "--home", home_.string(), "--start", start_.string(),
                        "--out", (root_ / "sort.out").string(), (root_ / "sort.txt").string()}),
              0);
    const Picture expected = read_ppm(shot);
    ASSERT_EQ(expected.width, 120 * 8);

    e2e::Child app({"sh", "-c", "cd '" + start_.string() + "' && exec '" + (home_ / "brimlow").string() + "'"});
    const std::string window = e2e::program_window();
    ASSERT_FALSE(window.empty()) << "no window with the final title";
    int x = 0, y = 0;
    ASSERT_TRUE(e2e::window_origin(std::stoul(window), x, y));
    ASSERT_EQ(e2e::run({"xdotool", "mousemove", std::to_string(x + 100), std::to_string(y + 100)}), 0);
    e2e::sleep_ms(1500);
    ASSERT_EQ(e2e::run({XTEST_SEND, "key", "F2", "sleep", "1.5", "key", "Down", "sleep", "0.5"}), 0);

    EXPECT_TRUE(e2e::window_shows(x, y, expected));
    ASSERT_EQ(e2e::run({XTEST_SEND, "close", window}), 0);
    EXPECT_EQ(app.wait_exit(e2e::kPatience), 0);
}

// Left Shift + F3 in the real window: a clipboard owner that answers after 1.5 s is waited for,
// so the search finds its text, not PRIMARY's. Then, with an owner that does not answer, Esc
// gives the wait up: no search, and the next key moves on from where the cursor line was.
TEST_F(ProgramWindow, ClipboardSearchWaitsForASlowOwnerAndEscGivesTheWaitUp) {
    ASSERT_EQ(e2e::xclip_selection("primary", "file7.txt"), "");
    const fs::path searched = root_ / "searched.ppm", moved = root_ / "moved.ppm";
    const std::string search =
        "wait 3\nmouse 13 7\nwait 0.2\nclipboard file30.txt\n"
        "down LShift\nwait 0.1\ntap F3\nup LShift\nwait 1\n";
    std::ofstream(root_ / "search.txt")
        << search << "screenshot " << searched.string() << "\n"
        << "tap Esc\ntap Down\nwait 0.5\nscreenshot " << moved.string() << "\n";
    ASSERT_EQ(e2e::run({BRIMLOW_HEADLESS, "--home", home_.string(), "--start", start_.string(),
                        "--out", (root_ / "search.out").string(), (root_ / "search.txt").string()}),
              0);
    const Picture after_search = read_ppm(searched), after_down = read_ppm(moved);
    ASSERT_EQ(after_search.width, 120 * 8);
    ASSERT_EQ(after_down.width, 120 * 8);

    e2e::Child app({"sh", "-c",
                    "cd '" + start_.string() + "' && exec '" + (home_ / "brimlow").string() +
                        "' > /dev/null"});
    const std::string window = e2e::program_window();
    ASSERT_FALSE(window.empty()) << "no window with the final title";
    int x = 0, y = 0;
    ASSERT_TRUE(e2e::window_origin(std::stoul(window), x, y));
    ASSERT_EQ(e2e::run({"xdotool", "mousemove", std::to_string(x + 100), std::to_string(y + 100)}),
              0);
    const std::string chord = "down Shift_L sleep 0.1 key F3 sleep 0.1 up Shift_L";
    auto xtest = [&](const std::string& commands) {
        std::vector<std::string> argv = {XTEST_SEND};
        std::istringstream words(commands);
        for (std::string w; words >> w;) argv.push_back(w);
        return e2e::run(argv);
    };
    {
        e2e::SlowOwner slow("file30.txt", std::chrono::milliseconds(1500), false);
        ASSERT_TRUE(slow.up());
        ASSERT_EQ(xtest(chord), 0);
        EXPECT_TRUE(e2e::window_shows(x, y, after_search));
        EXPECT_EQ(slow.answered(), 1);
    }
    e2e::SlowOwner never("file12.txt", std::chrono::milliseconds(0), true);
    ASSERT_TRUE(never.up());
    ASSERT_EQ(xtest(chord), 0);
    ASSERT_TRUE(never.requested_within(e2e::kPatience));
    ASSERT_EQ(xtest("key Escape sleep 0.1 key Down"), 0);
    // Had the wait gone on, Down would wait with it, and after it PRIMARY's file7.txt would
    // be searched for: the picture would not come.
    EXPECT_TRUE(e2e::window_shows(x, y, after_down));
    EXPECT_EQ(never.answered(), 0);

    ASSERT_EQ(e2e::run({XTEST_SEND, "close", window}), 0);
    EXPECT_EQ(app.wait_exit(e2e::kPatience), 0);
}

}  // namespace
