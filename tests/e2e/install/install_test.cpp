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
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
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
    EXPECT_EQ(app.wait_exit(e2e::kPatience), 0);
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
    EXPECT_EQ(app.wait_exit(e2e::kPatience), 0);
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
    EXPECT_EQ(app.wait_exit(e2e::kPatience), 0);
    EXPECT_EQ(listing(), before);
}

// The desktop entry's command as a launcher reads its Exec value by the desktop entry format's
// rules: the value's escapes (\s \n \t \r \\) first; then arguments split at blanks, and in
// a quoted argument \" \` \$ \\ each stand for their character; %f is replaced by `folder`
// as one argument, or dropped without one. Empty when the value breaks those rules (an
// unknown escape, an open quote).
std::vector<std::string> exec_arguments(const fs::path& entry,
                                        const std::optional<fs::path>& folder) {
    std::ifstream in(entry);
    std::string line, value;
    while (std::getline(in, line))
        if (line.rfind("Exec=", 0) == 0) value = line.substr(5);
    std::string text;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            text += value[i];
            continue;
        }
        const std::string escapes = "sntr\\", meanings = " \n\t\r\\";
        const size_t k = i + 1 < value.size() ? escapes.find(value[++i]) : std::string::npos;
        if (k == std::string::npos) return {};
        text += meanings[k];
    }
    std::vector<std::string> args;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        std::string arg;
        if (text[i] == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\' && i + 1 < text.size() && std::strchr("\"`$\\", text[i + 1]))
                    ++i;
                arg += text[i];
            }
            if (i == text.size()) return {};
            ++i;
        } else {
            for (; i < text.size() && text[i] != ' '; ++i) arg += text[i];
        }
        if (arg != "%f") {
            args.push_back(arg);
        } else if (folder) {
            args.push_back(folder->string());
        }
    }
    return args;
}

// Folder names a shell would misread if it saw them in a command's text.
const char* const kOddFolders[] = {
    "blanks, 'single' and \"double\" quotes",
    "$HOME ${HOME} $(touch injected) `touch injected` back\\slash",
    "-starts with a dash",
    "--",
    "; & | > < * ? ~ # ( ) {}",
    "line\nfeed",
    "not UTF-8 \xff\xfe",
};

// The entry's command, expanded by those rules and run, starts the program (a stand-in here,
// first on PATH, that notes its folder and what its standard output is) in the folder it was
// given, whatever its name, and without one in the home folder; the program's standard output
// is /dev/null, and nothing in a name runs. Launchers give the full path; a name starting with
// "-" is also given as it is, relative to the folder the command runs in.
TEST_F(Installed, DesktopEntryCommandStartsTheProgramInTheFolderItIsGiven) {
    const fs::path entry = kWork / "root/usr/share/applications/brimlow.desktop";
    const fs::path bin = tmp_ / "bin", said = tmp_ / "said", odd = tmp_ / "odd",
                   home = tmp_ / "home $HOME \xc3\xa9";
    fs::create_directories(bin);
    fs::create_directories(home);
    std::ofstream(bin / "brimlow") << "#!/bin/sh\n"
                                      "out=$(readlink /proc/$$/fd/1)\n"
                                      "{ pwd -P; printf '%s\\n' \"$out\"; } >\"$STAND_IN_SAID\"\n";
    fs::permissions(bin / "brimlow", fs::perms::owner_all, fs::perm_options::add);
    struct Case {
        std::optional<fs::path> given;
        fs::path folder;
    };
    std::vector<Case> cases = {{std::nullopt, home}};
    for (const char* name : kOddFolders) {
        fs::create_directories(odd / name);
        cases.push_back({odd / name, odd / name});
        if (name[0] == '-') cases.push_back({name, odd / name});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given ? c.given->string() : "(none)");
        const std::vector<std::string> command = exec_arguments(entry, c.given);
        ASSERT_FALSE(command.empty()) << "the Exec value breaks the desktop entry rules";
        fs::remove(said);
        std::vector<std::string> argv = {"env",
                                         "-C",
                                         odd.string(),
                                         "PATH=" + bin.string() + ":/usr/bin:/bin",
                                         "HOME=" + home.string(),
                                         "STAND_IN_SAID=" + said.string()};
        argv.insert(argv.end(), command.begin(), command.end());
        e2e::Child run(argv);
        EXPECT_EQ(run.wait_exit(e2e::kPatience), 0);
        EXPECT_EQ(run.mark(), 0u) << "something was written to standard output";
        std::ifstream in(said);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        EXPECT_EQ(text, fs::canonical(c.folder).string() + "\n/dev/null\n");
    }
    EXPECT_FALSE(fs::exists(odd / "injected"));
}

// GLib's launcher (its own reading of the entry) starts the desktop entry from a folder whose
// name has blanks and bytes above 127: without a folder the program lists the home folder,
// whose name has them too; given a folder whose name a shell would misread, that folder. The
// window's title names the folder, and the program's standard output goes nowhere.
TEST_F(Installed, DesktopEntryOpensTheFolderItIsGivenOrTheHomeFolder) {
    const fs::path prefix = configured_prefix_copy();
    const fs::path home = tmp_ / "home dir \xc3\xa9\xff", from = tmp_ / "from dir \xc3\xbc";
    fs::create_directories(home);
    fs::create_directories(from);
    std::vector<std::optional<fs::path>> folders = {std::nullopt};
    for (const char* name : {"it's \"quoted\" $HOME and `id`", "-starts with a dash"}) {
        folders.push_back(tmp_ / "odd" / name);
        fs::create_directories(*folders.back());
    }
    const char* path = std::getenv("PATH");
    for (const std::optional<fs::path>& folder : folders) {
        SCOPED_TRACE(folder ? folder->string() : "(none)");
        std::string command = "cd " + quoted(from.string()) + " && exec gio launch " +
                              quoted((prefix / "share/applications/brimlow.desktop").string());
        if (folder) command += " " + quoted(folder->string());
        e2e::Child launcher(
            {"env", "HOME=" + home.string(),
             "PATH=" + (prefix / "bin").string() + ":" + (path ? path : "/usr/bin:/bin"), "sh",
             "-c", command});
        const std::string window = window_with_list();
        ASSERT_FALSE(window.empty()) << "no window with the list";
        const std::string title = capture("xdotool getwindowname " + window);
        EXPECT_EQ(title.substr(title.find("; Directory: ")),
                  "; Directory: " + canonical_dir(folder ? *folder : home));
        // Closed as a window manager closes it; the program, started by the launcher, ends.
        ASSERT_EQ(e2e::run({XTEST_SEND, "close", window}), 0);
        bool gone = false;
        for (int i = 0; i < 100 && !gone; ++i) {
            gone = capture("xdotool search --name '^Brimlow, ' 2>/dev/null").empty();
            if (!gone) e2e::sleep_ms(100);
        }
        EXPECT_TRUE(gone) << "the window stayed";
        EXPECT_EQ(launcher.wait_exit(e2e::kPatience), 0);
        EXPECT_EQ(launcher.mark(), 0u) << "the program wrote to its standard output";
    }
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
