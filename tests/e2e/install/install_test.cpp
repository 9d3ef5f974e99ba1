// The installed program in real windows under Xvfb: the Debian package unpacked by
// package_check.sh (through its bin/brimlow link, with its fonts linked from the font packages
// and its configuration link), the `cmake --install` prefix (through its bin link; a read-only
// copy of the program's folder run by another user), the desktop entry started by GLib's
// launcher, and a configuration link whose target is missing. Each window is compared with the
// headless back end's picture of the same folder and home, and with the picture the built-in
// font gives, so a window that missed its font files would fail.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/app/program_window.h"
#include "tests/e2e/console/harness.h"

namespace {

namespace fs = std::filesystem;
using e2e::capture;
using e2e::Picture;

// What package_check.sh left: root/ (the package unpacked), prefix (the install).
const fs::path kWork = INSTALL_WORK_DIR;
const std::string kConfig120x31 = "\n120\n30\n";

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string canonical_dir(const fs::path& dir) {
    return fs::canonical(dir).string() + "/";
}

class Installed : public ::testing::Test {
  protected:
    // Wide enough for the default screen of 186 x 49 cells of 8 x 16 pixels.
    static void SetUpTestSuite() { xvfb_ = std::make_unique<e2e::Xvfb>("1920x1200x24"); }
    static void TearDownTestSuite() { xvfb_.reset(); }

    void SetUp() override {
        tmp_ = fs::temp_directory_path() /
               ("brimlow-install-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(tmp_);
        // The listed folder's parent is shown too (".."): nothing else is written there.
        start_ = tmp_ / "tree" / "list me";
        fs::create_directories(start_ / "docs");
        for (int i = 0; i < 5; ++i)
            std::ofstream(start_ / ("file" + std::to_string(i) + ".txt"))
                << std::string(static_cast<size_t>(i * 100), 'x');
        // Readable for the other user of the read-only copy's test, whatever the umask.
        ASSERT_EQ(e2e::run({"chmod", "-R", "a+rX", tmp_.string()}), 0);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(tmp_, ec);
    }

    // A copy of the installed prefix under a name with blanks and bytes above 127, configured
    // for a screen of 120 x 31 cells (no start-up animation, no wait for a key).
    fs::path configured_prefix_copy() {
        const fs::path copy = tmp_ / "pre fix \xc3\xa9\xff";
        EXPECT_EQ(e2e::run({"cp", "-a", (kWork / "prefix").string() + "/.", copy.string()}), 0);
        std::ofstream(copy / "lib/brimlow/Brimlow.ini") << kConfig120x31;
        return copy;
    }

    // A home folder without fonts, configured like `like` (a missing configuration too).
    fs::path fontless_home(const fs::path& like) {
        const fs::path home = tmp_ / "no fonts";
        fs::create_directories(home);
        if (fs::exists(like / "Brimlow.ini"))
            fs::copy_file(like / "Brimlow.ini", home / "Brimlow.ini");
        return home;
    }

    // The picture the headless back end draws of start_ with `home` as the program's folder,
    // after the key (Right) that ends the wait for a resize when no row count is configured.
    Picture headless_picture(const fs::path& home, const std::string& name) {
        const fs::path script = tmp_ / (name + ".script"), shot = tmp_ / (name + ".ppm");
        std::ofstream(script) << "wait 2\ntap Right\nwait 3\nscreenshot " << shot.string() << "\n";
        EXPECT_EQ(e2e::run({BRIMLOW_HEADLESS, "--home", home.string(), "--start", start_.string(),
                            "--out", (tmp_ / (name + ".out")).string(), script.string()}),
                  0);
        return e2e::read_ppm(shot);
    }

    // The id of the program's window once it shows its list (the title names the folder),
    // pressing Right every 200 ms until then; "" after 60 s.
    static std::string window_with_list() {
        std::string window;
        for (int i = 0; i < 300; ++i) {
            if (window.empty())
                window = capture("xdotool search --name '^Brimlow, ' 2>/dev/null | head -1");
            if (!window.empty()) {
                if (capture("xdotool getwindowname " + window).find("; Directory: ") !=
                    std::string::npos)
                    return window;
                e2e::run({"xdotool", "windowfocus", window});
                e2e::run({XTEST_SEND, "key", "Right"});
            }
            e2e::sleep_ms(200);
        }
        return "";
    }

    // The window shows the headless picture of the same home, which differs from the picture
    // of the built-in font.
    void expect_window_drawn_from(const std::string& window, const fs::path& home) {
        e2e::sleep_ms(1500);  // the first frame of the list follows the title
        const Picture expected = headless_picture(home, "home");
        const Picture builtin = headless_picture(fontless_home(home), "builtin");
        ASSERT_GT(expected.width, 0);
        EXPECT_TRUE(expected.pixels != builtin.pixels) << "the font files did not load";
        int x = 0, y = 0;
        ASSERT_TRUE(e2e::window_origin(std::stoul(window), x, y));
        EXPECT_TRUE(e2e::window_shows(x, y, expected));
    }

    static void quit_with_ctrl_q(const std::string& window) {
        e2e::run({"xdotool", "windowfocus", window});
        ASSERT_EQ(e2e::run({XTEST_SEND, "down", "Control_L", "sleep", "0.05", "key", "q", "sleep",
                            "0.3", "up", "Control_L"}),
                  0);
    }

    static std::unique_ptr<e2e::Xvfb> xvfb_;
    fs::path tmp_, start_;
};

std::unique_ptr<e2e::Xvfb> Installed::xvfb_;

bool has_line(e2e::Child& app, const std::string& line) {
    return app.wait_line(line, 0, 100) >= 0;
}

// The package as unpacked: its configuration link points at /etc/brimlow/Brimlow.ini, which
// this machine may lack (the defaults) or hold; the headless picture reads the same link.
TEST_F(Installed, PackageRunsThroughItsLinkInItsFontsAndEndsOnCtrlQ) {
    const fs::path root = kWork / "root";
    const std::string start = canonical_dir(start_);
    e2e::Child app({"sh", "-c",
                    "cd " + quoted(start_.string()) + " && exec " +
                        quoted((root / "usr/bin/brimlow").string())});
    const std::string window = window_with_list();
    ASSERT_FALSE(window.empty()) << "no window with the list";
    const std::string title = capture("xdotool getwindowname " + window);
    EXPECT_EQ(title.substr(title.find("; Directory: ")), "; Directory: " + start);

    expect_window_drawn_from(window, root / "usr/lib/brimlow");
    quit_with_ctrl_q(window);
    EXPECT_EQ(app.wait_exit(10000), 0);
    EXPECT_TRUE(has_line(app, "FLDR:" + start));
    EXPECT_TRUE(has_line(app, "FILE:" + start + "file3.txt"));
}

// Through PREFIX/bin/brimlow the program finds its folder, so its fonts and its
// configuration: the screen is the configured 120 x 31 cells.
TEST_F(Installed, PrefixRunsThroughItsBinLinkWithItsFolder) {
    const fs::path prefix = configured_prefix_copy();
    const std::string start = canonical_dir(start_);
    e2e::Child app({"sh", "-c",
                    "cd " + quoted(start_.string()) + " && exec " +
                        quoted((prefix / "bin/brimlow").string())});
    const std::string window = window_with_list();
    ASSERT_FALSE(window.empty()) << "no window with the list";
    EXPECT_EQ(capture("xdotool getwindowname " + window),
              "Brimlow, 120x31, revision 7+++; Directory: " + start);
    expect_window_drawn_from(window, prefix / "lib/brimlow");
    quit_with_ctrl_q(window);
    EXPECT_EQ(app.wait_exit(10000), 0);
}

// A copy of the program's folder that its user cannot write to runs, and is left as it was:
// the program writes nothing.
TEST_F(Installed, ReadOnlyCopyOfTheFolderRunsAsAnotherUser) {
    const fs::path copy = tmp_ / "copy \xc3\xa9";
    fs::copy(kWork / "prefix/lib/brimlow", copy, fs::copy_options::recursive);
    std::ofstream(copy / "Brimlow.ini") << kConfig120x31;
    ASSERT_EQ(e2e::run({"chmod", "-R", "a-w", copy.string()}), 0);
    const std::vector<std::string> as_nobody = {"setpriv", "--reuid=nobody", "--regid=nogroup",
                                                "--clear-groups"};
    auto listing = [&] {
        return capture("cd " + quoted(copy.string()) + " && ls -lA --time-style=full-iso");
    };
    const std::string before = listing();
    std::vector<std::string> touch = as_nobody;
    touch.insert(touch.end(), {"touch", (copy / "written").string()});
    ASSERT_NE(e2e::run(touch), 0) << "the copy is writable for the other user";

    std::vector<std::string> argv = as_nobody;
    argv.insert(argv.end(), {"sh", "-c",
                             "cd " + quoted(start_.string()) + " && exec " +
                                 quoted((copy / "brimlow").string())});
    e2e::Child app(argv);
    const std::string window = window_with_list();
    ASSERT_FALSE(window.empty()) << "no window with the list";
    EXPECT_EQ(capture("xdotool getwindowname " + window),
              "Brimlow, 120x31, revision 7+++; Directory: " + canonical_dir(start_));
    expect_window_drawn_from(window, copy);
    quit_with_ctrl_q(window);
    EXPECT_EQ(app.wait_exit(10000), 0);
    EXPECT_EQ(listing(), before);
}

// GLib's launcher starts the desktop entry from a folder whose name has blanks and bytes above
// 127; the program lists the home folder, whose name has them too (the echo's first line).
TEST_F(Installed, DesktopEntryStartsInTheHomeFolder) {
    const fs::path prefix = configured_prefix_copy();
    const fs::path home = tmp_ / "home dir \xc3\xa9\xff", from = tmp_ / "from dir \xc3\xbc";
    fs::create_directories(home);
    fs::create_directories(from);
    const char* path = std::getenv("PATH");
    e2e::Child launcher(
        {"env", "HOME=" + home.string(),
         "PATH=" + (prefix / "bin").string() + ":" + (path ? path : "/usr/bin:/bin"), "sh", "-c",
         "cd " + quoted(from.string()) + " && exec gio launch " +
             quoted((prefix / "share/applications/brimlow.desktop").string())});
    EXPECT_GE(launcher.wait_line("FLDR:" + home.string() + "/", 0, 20000), 0)
        << "the program did not list the home folder";
    const std::string window = window_with_list();
    ASSERT_FALSE(window.empty()) << "no window with the list";
    // Closed as a window manager closes it; the program, a child of the launcher, then ends.
    ASSERT_EQ(e2e::run({XTEST_SEND, "close", window}), 0);
    bool gone = false;
    for (int i = 0; i < 100 && !gone; ++i) {
        gone = capture("xdotool search --name '^Brimlow, ' 2>/dev/null").empty();
        if (!gone) e2e::sleep_ms(100);
    }
    EXPECT_TRUE(gone) << "the window stayed";
}

// Brimlow.ini as a link (the package's form): followed to its file, and a missing target gives
// the defaults, as a missing file does. The start-up title shows the screen size.
TEST_F(Installed, ConfigurationLinkIsFollowedAndAMissingTargetGivesTheDefaults) {
    struct Case {
        const char* target;
        const char* size;
    };
    const Case cases[] = {{"present.ini", "Brimlow, 120x31, "},
                          {"missing.ini", "Brimlow, 186x49, "}};
    fs::create_directories(tmp_ / "etc");
    std::ofstream(tmp_ / "etc/present.ini") << kConfig120x31;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const fs::path home = tmp_ / (std::string("home-") + c.target);
        fs::create_directories(home);
        fs::create_symlink(tmp_ / "etc" / c.target, home / "Brimlow.ini");
        std::ofstream(tmp_ / "title.script") << "wait 0.5\ntitle\n";
        const fs::path out = tmp_ / "title.out";
        ASSERT_EQ(e2e::run({BRIMLOW_HEADLESS, "--home", home.string(), "--start", start_.string(),
                            "--out", out.string(), (tmp_ / "title.script").string()}),
                  0);
        std::ifstream in(out);
        std::string title;
        std::getline(in, title);
        EXPECT_EQ(title.rfind(c.size, 0), 0u) << title;
    }
}

}  // namespace
