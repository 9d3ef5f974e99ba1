// The program's standard streams in the real window under Xvfb. Started with standard output,
// or all three standard descriptors, closed, it shows its list as the headless back end draws
// it, with descriptors 0-2 on /dev/null (the X connection never takes one of them, so the
// echo never reaches the X server) and no X error.
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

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
        fs::create_directories(home_);
        fs::create_directories(start_ / "docs");
        fs::copy_file(BRIMLOW_EXE, home_ / "brimlow");
        for (const auto& e : fs::directory_iterator(BRIMLOW_BIN_DIR))
            if (e.path().extension() == ".ttf")
                fs::create_symlink(e.path(), home_ / e.path().filename());
        std::ofstream(home_ / "Brimlow.ini") << "\n120\n30\n";
        for (int i = 0; i < 30; ++i)
            std::ofstream(start_ / ("file" + std::to_string(i) + ".txt")) << "x";
        std::ofstream(start_ / "docs" / "inner.pdf") << "pdf";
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
        return std::make_unique<e2e::Child>(std::vector<std::string>{
            "sh", "-c",
            "cd '" + start_.string() + "' && exec '" + (home_ / "brimlow").string() + "' " +
                redirections});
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

}  // namespace
