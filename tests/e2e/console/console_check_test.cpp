// console-check in a real window under Xvfb, driven with xdotool, xclip and xtest-send (which
// sends the right-hand modifiers as themselves), checked through what it prints, screen grabs
// and its exit status.
#include <X11/Xatom.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "console/compositor.h"
#include "console/console.h"
#include "console/font.h"
#include "console/null_backend.h"
#include "console/system.h"
#include "tests/e2e/console/harness.h"
#include "tests/fonts_installed.h"
#include "tools/console-check/check_screen.h"

namespace {

using e2e::Child;
using e2e::run;

const std::string kConsoleCheck = CONSOLE_CHECK_PATH;
const std::string kXtestSend = XTEST_SEND_PATH;

// A back end that does nothing: lets the test draw console-check's frame off screen.
using console::NullBackend;

// What console-check should show after a KeyHit event `last_key` and an InKey text `typed`.
std::vector<uint32_t> expected_frame(const console::Font& font, int64_t last_key,
                                     const std::string& typed) {
    NullBackend backend;
    console::Console con(backend);
    con.ControlCharacters(false);
    con.NewScreen(check::kColumns, check::kRows);
    check::draw_static(con);
    check::draw_status(con, last_key, typed);
    console::Compositor compositor;
    compositor.compose(con.screen(), con.palette(), font);
    return compositor.pixels();
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string h;
    for (unsigned char b : bytes) {
        h += digits[b >> 4];
        h += digits[b & 15];
    }
    return h;
}

std::vector<std::string> lines_of(std::initializer_list<std::string> l) {
    return l;
}

class ConsoleCheck : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { xvfb_ = new e2e::Xvfb(); }
    static void TearDownTestSuite() {
        delete xvfb_;
        xvfb_ = nullptr;
    }

    void start(std::vector<std::string> extra = {}) {
        std::vector<std::string> argv{kConsoleCheck};
        argv.insert(argv.end(), extra.begin(), extra.end());
        child_ = std::make_unique<Child>(argv);
        const long ready = child_->wait_for(
            [](const std::string& l) { return l.rfind("ready ", 0) == 0; }, 0, e2e::kPatience);
        ASSERT_GE(ready, 0) << "console-check did not come up on " << xvfb_->name();
        const std::string& line = child_->lines()[static_cast<size_t>(ready)];
        window_ = std::stoul(line.substr(line.find("window=") + 7), nullptr, 16);
        ASSERT_TRUE(e2e::window_origin(window_, origin_x_, origin_y_));
        width_ = std::stoi(line.substr(line.find("width=") + 6));
        height_ = std::stoi(line.substr(line.find("height=") + 7));
        // Keyboard focus follows the pointer on a server without a window manager.
        xdotool({"mousemove", std::to_string(origin_x_ + 12), std::to_string(origin_y_ + 20)});
        const long moved =
            child_->wait_for([](const std::string& l) { return l.rfind("mouse ", 0) == 0; });
        if (moved < 0) {
            for (const std::string& l : child_->lines()) std::fprintf(stderr, "| %s\n", l.c_str());
            std::fprintf(stderr, "exit %d origin %d,%d\n", child_->wait_exit(100), origin_x_,
                         origin_y_);
        }
        ASSERT_GE(moved, 0);
    }
    void SetUp() override { start(); }

    void xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        ASSERT_EQ(run(args), 0);
    }
    void xtest(std::vector<std::string> args) {
        args.insert(args.begin(), kXtestSend);
        ASSERT_EQ(run(args), 0);
    }
    // Presses and releases a key, then waits for its release event.
    void tap_and_wait(const std::string& keysym, int64_t code) {
        xdotool({"key", keysym});
        ASSERT_GE(child_->wait_line("keyhit " + std::to_string(-code), mark_), 0) << keysym;
    }
    // The clipboard as console-check reads it on F5; a generous deadline, as a loaded machine
    // may need.
    std::string clipboard_now(int timeout_ms = e2e::kPatience) {
        mark_ = child_->mark();
        xdotool({"key", "F5"});
        const long i = child_->wait_for(
            [](const std::string& l) { return l.rfind("clipboard ", 0) == 0; }, mark_, timeout_ms);
        return i < 0 ? "(none)" : child_->lines()[static_cast<size_t>(i)];
    }
    void put_clipboard(const std::string& selection, const std::string& text,
                       const std::string& target = "UTF8_STRING") {
        const std::string failed = e2e::xclip_selection(selection, text, target);
        ASSERT_EQ(failed, "");
    }
    // The root window's pixels at (x, y), read again until `done` holds or the patience ran
    // out: the window shows a frame at its own pace.
    e2e::Grab grab_until(int x, int y, int width, int height,
                         const std::function<bool(const e2e::Grab&)>& done) {
        const auto deadline = e2e::Clock::now() + std::chrono::milliseconds(e2e::kPatience);
        for (;;) {
            e2e::Grab grab = e2e::grab_root(x, y, width, height);
            if (done(grab) || e2e::Clock::now() > deadline) return grab;
            sleep_ms(50);
        }
    }
    void sleep_ms(int ms) { e2e::sleep_ms(ms); }
    void expect_frames(const console::Font& font);

    static e2e::Xvfb* xvfb_;
    std::unique_ptr<Child> child_;
    unsigned long window_ = 0;
    int origin_x_ = 0, origin_y_ = 0;
    int width_ = 0, height_ = 0;  // of the window, from the ready line
    size_t mark_ = 0;
};

e2e::Xvfb* ConsoleCheck::xvfb_ = nullptr;

TEST_F(ConsoleCheck, EachModifierReportsItsOwnCodeAndHeldState) {
    struct Case {
        const char* keysym;
        int64_t code;
        const char* name;
    };
    const Case cases[] = {{"Shift_L", 100304, "LShift"},  {"Shift_R", 100303, "RShift"},
                          {"Control_L", 100306, "LCtrl"}, {"Control_R", 100305, "RCtrl"},
                          {"Alt_L", 100308, "LAlt"},      {"Alt_R", 100307, "RAlt"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keysym);
        mark_ = child_->mark();
        xtest({"down", c.keysym, "sleep", "0.15", "up", c.keysym});
        const std::string code = std::to_string(c.code);
        ASSERT_GE(child_->wait_line("keyhit -" + code, mark_), 0);
        ASSERT_GE(child_->wait_line(std::string("keydown ") + c.name + " 0", mark_), 0);
        EXPECT_EQ(child_->with_prefix("keyhit", mark_),
                  lines_of({"keyhit " + code, "keyhit -" + code}));
        EXPECT_EQ(child_->with_prefix("keydown", mark_),
                  lines_of({std::string("keydown ") + c.name + " -1",
                            std::string("keydown ") + c.name + " 0"}));
        EXPECT_TRUE(child_->with_prefix("inkey", mark_).empty());
    }
}

TEST_F(ConsoleCheck, KeysGiveTheirCodesAndTypedText) {
    struct Case {
        const char* keysym;
        int64_t code;
        const char* typed;  // InKey bytes
    };
    const Case cases[] = {
        {"F1", 15104, "0 59"},     {"F2", 15360, "0 60"},     {"F3", 15616, "0 61"},
        {"F4", 15872, "0 62"},     {"F12", 34304, "0 134"},   {"Return", 13, "13"},
        {"Escape", 27, "27"},      {"BackSpace", 8, "8"},     {"Tab", 9, "9"},
        {"grave", 96, "96"},       {"slash", 47, "47"},       {"space", 32, "32"},
        {"Up", 18432, "0 72"},     {"Down", 20480, "0 80"},   {"Prior", 18688, "0 73"},
        {"Next", 20736, "0 81"},   {"Home", 18176, "0 71"},   {"End", 20224, "0 79"},
        {"Insert", 20992, "0 82"}, {"Delete", 21248, "0 83"}, {"Left", 19200, "0 75"},
        {"Right", 19712, "0 77"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keysym);
        mark_ = child_->mark();
        tap_and_wait(c.keysym, c.code);
        const std::string code = std::to_string(c.code);
        EXPECT_EQ(child_->with_prefix("keyhit", mark_),
                  lines_of({"keyhit " + code, "keyhit -" + code}));
        EXPECT_EQ(child_->with_prefix("inkey", mark_), lines_of({std::string("inkey ") + c.typed}));
    }
}

TEST_F(ConsoleCheck, LetterHeldWithCtrlOrAltIsDown) {
    struct Case {
        const char* chord;
        const char* modifier;
        const char* letter;
        int64_t modifier_code, letter_code;
        const char* typed;
    };
    const Case cases[] = {{"ctrl+q", "LCtrl", "Q", 100306, 'q', "17"},
                          {"alt+x", "LAlt", "X", 100308, 'x', "120"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chord);
        mark_ = child_->mark();
        xdotool({"keydown", c.chord});
        ASSERT_GE(child_->wait_line(std::string("keydown ") + c.letter + " -1", mark_), 0);
        sleep_ms(100);
        xdotool({"keyup", c.chord});
        ASSERT_GE(child_->wait_line(std::string("keydown ") + c.letter + " 0", mark_), 0);
        ASSERT_GE(child_->wait_line(std::string("keydown ") + c.modifier + " 0", mark_), 0);
        std::vector<std::string> hits = child_->with_prefix("keyhit", mark_);
        std::sort(hits.begin(), hits.end());
        std::vector<std::string> want{"keyhit " + std::to_string(c.modifier_code),
                                      "keyhit " + std::to_string(c.letter_code),
                                      "keyhit -" + std::to_string(c.modifier_code),
                                      "keyhit -" + std::to_string(c.letter_code)};
        std::sort(want.begin(), want.end());
        EXPECT_EQ(hits, want);
        EXPECT_EQ(child_->with_prefix("inkey", mark_), lines_of({std::string("inkey ") + c.typed}));
    }
}

TEST_F(ConsoleCheck, ShiftedKeyReleasedAfterShiftPairsWithItsPress) {
    // Down as '!', up as '1' (Shift already up): the same key, so one press and one release.
    mark_ = child_->mark();
    xdotool({"keydown", "shift+1"});
    xdotool({"keyup", "shift"});
    xdotool({"keyup", "1"});
    ASSERT_GE(child_->wait_line("keyhit -33", mark_), 0);
    sleep_ms(50);
    EXPECT_EQ(child_->with_prefix("keyhit", mark_),
              lines_of({"keyhit 100304", "keyhit 33", "keyhit -100304", "keyhit -33"}));
    EXPECT_EQ(child_->with_prefix("inkey", mark_), lines_of({"inkey 33"}));
}

TEST_F(ConsoleCheck, HeldKeyRepeatsInInKeyOnly) {
    xtest({"repeat", "on", "200", "30"});
    mark_ = child_->mark();
    xdotool({"keydown", "a"});
    sleep_ms(1000);
    xdotool({"keyup", "a"});
    ASSERT_GE(child_->wait_line("keyhit -97", mark_), 0);
    sleep_ms(100);
    EXPECT_EQ(child_->with_prefix("keyhit", mark_), lines_of({"keyhit 97", "keyhit -97"}));
    const std::vector<std::string> typed = child_->with_prefix("inkey", mark_);
    EXPECT_GE(typed.size(), 5u);
    EXPECT_TRUE(std::all_of(typed.begin(), typed.end(),
                            [](const std::string& l) { return l == "inkey 97"; }));
}

TEST_F(ConsoleCheck, KeyReleasedOutsideTheWindowIsReleased) {
    // Focus follows the pointer: the release goes elsewhere, and only the keymap knows.
    mark_ = child_->mark();
    xdotool({"keydown", "b"});
    ASSERT_GE(child_->wait_line("keyhit 98", mark_), 0);
    xdotool({"mousemove", "1000", "900"});
    sleep_ms(100);
    xdotool({"keyup", "b"});
    ASSERT_GE(child_->wait_line("keyhit -98", mark_), 0);
    EXPECT_EQ(child_->with_prefix("keyhit", mark_), lines_of({"keyhit 98", "keyhit -98"}));
}

TEST_F(ConsoleCheck, MouseReportsCellsButtonsAndWheelNotches) {
    // Pixel to cell: floor division by the 8 x 16 cell, 1-based.
    const struct {
        int x, y;
        const char* cell;
    } points[] = {{7, 15, "1 1"}, {8, 16, "2 2"}, {100, 50, "13 4"}, {639, 399, "80 25"}};
    for (const auto& p : points) {
        mark_ = child_->mark();
        xdotool({"mousemove", std::to_string(origin_x_ + p.x), std::to_string(origin_y_ + p.y)});
        EXPECT_GE(child_->wait_line(std::string("mouse ") + p.cell + " 0 0 0 0", mark_), 0)
            << p.x << "," << p.y;
    }
    xdotool({"mousemove", std::to_string(origin_x_ + 100), std::to_string(origin_y_ + 50)});
    ASSERT_GE(child_->wait_line("mouse 13 4 0 0 0 0", mark_), 0);

    // X buttons 1, 3, 2 are left, right, middle: our 1, 2, 3. 4 and 5 are the wheel.
    const struct {
        const char* x_button;
        std::vector<std::string> events;
    } clicks[] = {
        {"1", {"mouse 13 4 -1 0 0 0", "mouse 13 4 0 0 0 0"}},
        {"3", {"mouse 13 4 0 -1 0 0", "mouse 13 4 0 0 0 0"}},
        {"2", {"mouse 13 4 0 0 -1 0", "mouse 13 4 0 0 0 0"}},
        {"4", {"mouse 13 4 0 0 0 -1", "mouse 13 4 0 0 0 0"}},
        {"5", {"mouse 13 4 0 0 0 1", "mouse 13 4 0 0 0 0"}},
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(std::string("X button ") + c.x_button);
        mark_ = child_->mark();
        xdotool({"click", c.x_button});
        ASSERT_GE(child_->wait_line(c.events.back(), mark_), 0);
        sleep_ms(50);
        EXPECT_EQ(child_->with_prefix("mouse", mark_), c.events);
    }

    // A drag out of the window reports the nearest cell.
    mark_ = child_->mark();
    xdotool({"mousedown", "1"});
    xdotool({"mousemove", std::to_string(origin_x_ + 900), std::to_string(origin_y_ + 700)});
    EXPECT_GE(child_->wait_line("mouse 80 25 -1 0 0 0", mark_), 0);
    xdotool({"mouseup", "1"});
    EXPECT_GE(child_->wait_line("mouse 80 25 0 0 0 0", mark_), 0);

    // MouseMove puts the pointer on the centre of a cell (F7: cell 10, 5).
    xdotool({"mousemove", std::to_string(origin_x_ + 300), std::to_string(origin_y_ + 300)});
    mark_ = child_->mark();
    xdotool({"key", "F7"});
    EXPECT_GE(child_->wait_line("mouse 10 5 0 0 0 0", mark_), 0);
}

TEST_F(ConsoleCheck, ClipboardFallsBackToPrimaryAndIgnoresNonText) {
    EXPECT_EQ(clipboard_now(), "clipboard 0 ");  // no owner at all
    put_clipboard("clipboard", "\x89PNG not text", "image/png");
    EXPECT_EQ(clipboard_now(), "clipboard 0 ");
    put_clipboard("primary", "from primary");
    EXPECT_EQ(clipboard_now(), "clipboard 12 " + hex("from primary"));
    const std::string text = "h\xC3\xA9llo w\xC3\xB6rld\nline 2";
    put_clipboard("clipboard", text);
    EXPECT_EQ(clipboard_now(), "clipboard " + std::to_string(text.size()) + " " + hex(text));
    // Latin-1 STRING comes back as UTF-8.
    put_clipboard("clipboard", "caf\xE9", "STRING");
    EXPECT_EQ(clipboard_now(), "clipboard 5 " + hex("caf\xC3\xA9"));
}

TEST_F(ConsoleCheck, ClipboardReadsLargeIncrementalTransfer) {
    std::string text;
    for (int i = 0; text.size() < 1500000; ++i) text += "line " + std::to_string(i) + "\n";
    put_clipboard("clipboard", text);
    EXPECT_EQ(clipboard_now(), "clipboard " + std::to_string(text.size()) + " " + hex(text));
}

// An owner that answers 1.5 s after it was asked: the reader waits for it and gives its
// text, not PRIMARY's.
TEST_F(ConsoleCheck, ClipboardWaitsForASlowOwner) {
    put_clipboard("primary", "from primary");
    e2e::SlowOwner owner("from a slow owner", std::chrono::milliseconds(1500), false);
    ASSERT_TRUE(owner.up());
    EXPECT_EQ(clipboard_now(), "clipboard 17 " + hex("from a slow owner"));
    EXPECT_EQ(owner.answered(), 1);
}

// While the owner is slow the window keeps answering: an expose is repainted, and Esc gives
// the wait up before the owner answers. The next read, from a fresh window, takes the text
// the owner then gives at once.
TEST_F(ConsoleCheck, ClipboardWaitKeepsTheWindowAnsweringAndEscGivesItUp) {
    mark_ = child_->mark();
    tap_and_wait("a", 'a');
    const std::vector<uint32_t> want = expected_frame(console::Font::builtin(), -97, "a");
    auto shown = [&](const e2e::Grab& g) { return g.pixels == want; };
    ASSERT_TRUE(shown(grab_until(origin_x_, origin_y_, width_, height_, shown)));

    e2e::SlowOwner owner("held text", std::chrono::milliseconds(0), true);
    ASSERT_TRUE(owner.up());
    mark_ = child_->mark();
    xdotool({"key", "F5"});
    ASSERT_TRUE(owner.requested_within(e2e::kPatience));

    // A window over it and gone again: the exposed window is drawn again.
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = WhitePixel(d, DefaultScreen(d));
    const Window cover =
        XCreateWindow(d, DefaultRootWindow(d), origin_x_, origin_y_, static_cast<unsigned>(width_),
                      static_cast<unsigned>(height_), 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(d, cover);
    XSync(d, False);
    auto covered = [&](const e2e::Grab& g) {
        return !g.pixels.empty() && std::all_of(g.pixels.begin(), g.pixels.end(),
                                                [](uint32_t p) { return p == 0xFFFFFF; });
    };
    ASSERT_TRUE(covered(grab_until(origin_x_, origin_y_, width_, height_, covered)));
    XDestroyWindow(d, cover);
    XSync(d, False);
    XCloseDisplay(d);
    EXPECT_TRUE(shown(grab_until(origin_x_, origin_y_, width_, height_, shown)));
    EXPECT_EQ(owner.answered(), 0);  // all this while the owner was still to answer

    xdotool({"key", "Escape"});
    const long given_up = child_->wait_for(
        [](const std::string& l) { return l.rfind("clipboard ", 0) == 0; }, mark_, e2e::kPatience);
    ASSERT_GE(given_up, 0);
    EXPECT_EQ(child_->lines()[static_cast<size_t>(given_up)], "clipboard given-up");
    EXPECT_EQ(owner.answered(), 0);

    owner.release();  // the old request is answered late, into the window given up on
    EXPECT_EQ(clipboard_now(), "clipboard 9 " + hex("held text"));
}

// Owners that never answer are given up on: CLIPBOARD's, then PRIMARY is asked; when PRIMARY's
// owner does not answer either, the text is empty. A reader that waited for ever would give
// no line at all.
TEST_F(ConsoleCheck, ClipboardOwnerThatNeverAnswersIsGivenUpOn) {
    put_clipboard("primary", "from primary");
    {
        e2e::SlowOwner never("never", std::chrono::milliseconds(0), true);
        ASSERT_TRUE(never.up());
        EXPECT_EQ(clipboard_now(), "clipboard 12 " + hex("from primary"));
    }
    e2e::SlowOwner never("never", std::chrono::milliseconds(0), true, true);
    ASSERT_TRUE(never.up());
    EXPECT_EQ(clipboard_now(), "clipboard 0 ");
}

// An owner that sends 100 MB: the text is cut at 16 MiB and the rest of the transfer left
// unread; the reader and the window go on (the next read takes a small text whole).
TEST_F(ConsoleCheck, ClipboardOfAHundredMegabytesIsCut) {
    std::string text;
    text.reserve(size_t{100} << 20);
    for (int i = 0; text.size() < (size_t{100} << 20); ++i)
        text += "line " + std::to_string(i) + "\n";
    put_clipboard("clipboard", text);
    const size_t most = size_t{16} << 20;
    EXPECT_EQ(clipboard_now(2 * e2e::kPatience),
              "clipboard " + std::to_string(most) + " " + hex(text.substr(0, most)));
    put_clipboard("clipboard", "small");
    EXPECT_EQ(clipboard_now(), "clipboard 5 " + hex("small"));
}

TEST_F(ConsoleCheck, ScreenShowsPaletteAndGlyphsAfterPartialUpdates) {
    // Typing changes only the status row: the window must still show the whole frame.
    for (const char* keysym : {"a", "z", "Up"}) {
        mark_ = child_->mark();
        xdotool({"key", keysym});
    }
    ASSERT_GE(child_->wait_line("keyhit -18432", mark_), 0);
    const int width = 640, height = 400;
    // Every pixel is to be what the compositor draws for the same screen.
    const std::vector<uint32_t> want =
        expected_frame(console::Font::builtin(), -18432, std::string("\0H", 2));
    const e2e::Grab shot = grab_until(origin_x_, origin_y_, width, height,
                                      [&](const e2e::Grab& g) { return g.pixels == want; });
    ASSERT_EQ(shot.pixels.size(), size_t(width) * height);

    // The palette colours and the full block, where the layout puts them.
    const console::Palette palette;
    auto rgb = [&](int i) {
        const console::Rgb c = palette.get(i);
        return (uint32_t{c.red} << 16) | (uint32_t{c.green} << 8) | c.blue;
    };
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE("colour " + std::to_string(i));
        for (int64_t row : {check::kBlockRow, check::kBlankRow}) {
            const int x0 = static_cast<int>(check::strip_column(i) - 1) * 8;
            const int y0 = static_cast<int>(row - 1) * 16;
            int wrong = 0;
            for (int y = y0; y < y0 + 16; ++y)
                for (int x = x0; x < x0 + 16; ++x) wrong += shot.at(x, y) != rgb(i);
            EXPECT_EQ(wrong, 0) << "row " << row;
        }
    }
    // Glyph 219 in the table (row 3 + 13, column 3 + 2 * 11) fills its cell in colour 11.
    const int gx = (3 + 2 * 11 - 1) * 8, gy = (3 + 13 - 1) * 16;
    int lit = 0;
    for (int y = gy; y < gy + 16; ++y)
        for (int x = gx; x < gx + 8; ++x) lit += shot.at(x, y) == rgb(11);
    EXPECT_EQ(lit, 8 * 16);

    // And every pixel is what the compositor draws for the same screen.
    ASSERT_EQ(want.size(), shot.pixels.size());
    size_t differ = 0, first = 0;
    for (size_t i = 0; i < want.size(); ++i)
        if (want[i] != shot.pixels[i] && differ++ == 0) first = i;
    EXPECT_EQ(differ, 0u) << "first at x=" << first % width << " y=" << first / width;
}

// The window's pixels against the frame drawn off screen, first as it comes up and again
// after typing, which redraws only the status row.
void ConsoleCheck::expect_frames(const console::Font& font) {
    const int width = static_cast<int>(check::kColumns) * font.width();
    const int height = static_cast<int>(check::kRows) * font.height();
    ASSERT_EQ(width_, width);
    ASSERT_EQ(height_, height);
    for (int step = 0; step < 2; ++step) {
        SCOPED_TRACE(step == 0 ? "first frame" : "after typing");
        if (step == 1) {
            mark_ = child_->mark();
            xdotool({"key", "a"});
            ASSERT_GE(child_->wait_line("keyhit -97", mark_), 0);
        }
        const std::vector<uint32_t> want =
            step == 0 ? expected_frame(font, 0, "") : expected_frame(font, -97, "a");
        const e2e::Grab shot = grab_until(origin_x_, origin_y_, width, height,
                                          [&](const e2e::Grab& g) { return g.pixels == want; });
        ASSERT_EQ(want.size(), shot.pixels.size());
        size_t differ = 0, first = 0;
        for (size_t i = 0; i < want.size(); ++i)
            if (want[i] != shot.pixels[i] && differ++ == 0) first = i;
        EXPECT_EQ(differ, 0u) << "first at x=" << first % width << " y=" << first / width;
    }
}

TEST_F(ConsoleCheck, LoadedFontDrawsTheWindowAfterItsResize) {
    child_.reset();
    const std::string font = console::executable_dir() + "/Mx437_ToshibaTxL2_8x8.ttf";
    if (!console::FileExists(font)) {
        if (brimlow::testing::missing_fonts_allowed()) GTEST_SKIP() << font << " not installed";
        FAIL() << font << " not installed (BRIMLOW_ALLOW_MISSING_FONTS=1 skips instead)";
    }
    const std::optional<console::Font> loaded = console::Font::load(font, 8);
    ASSERT_TRUE(loaded.has_value());
    // The window opens at 640 x 400 and shrinks to the 8 x 8 cells.
    start({"--font", font, "8"});
    EXPECT_EQ(child_->with_prefix("font").at(0), "font 1 8x8");
    expect_frames(*loaded);
}

TEST_F(ConsoleCheck, ScreenRemadeBeforeTheFirstResizeIsReported) {
    // As at the program's start-up: a small screen, then at once the real one. The window's
    // size changes twice while the first report is still on its way.
    child_.reset();
    start({"--first-screen", "20", "6"});
    expect_frames(console::Font::builtin());
}

TEST_F(ConsoleCheck, FullScreenStretchesAndDraggedSizeDoesNot) {
    mark_ = child_->mark();
    xdotool({"key", "F6"});
    ASSERT_GE(child_->wait_line("resize 1280 1024", mark_), 0);
    int x = 0, y = 0;
    ASSERT_TRUE(e2e::window_origin(window_, x, y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    // Stretched 2 x 2.56: the middle of each colour's blank cell pair shows that colour.
    const console::Palette palette;
    auto colour_at = [&](const e2e::Grab& g, int i) {
        const double cx = (static_cast<double>(check::strip_column(i) - 1) * 8 + 8) * 2.0;
        const double cy = (static_cast<double>(check::kBlankRow - 1) * 16 + 8) * 2.56;
        return g.at(static_cast<int>(cx), static_cast<int>(cy));
    };
    auto rgb = [&](int i) {
        const console::Rgb c = palette.get(i);
        return (uint32_t{c.red} << 16) | (uint32_t{c.green} << 8) | c.blue;
    };
    const e2e::Grab shot = grab_until(0, 0, 1280, 1024, [&](const e2e::Grab& g) {
        for (int i = 0; i < 16; ++i)
            if (colour_at(g, i) != rgb(i)) return false;
        return true;
    });
    for (int i = 0; i < 16; ++i) EXPECT_EQ(colour_at(shot, i), rgb(i)) << "colour " << i;
    mark_ = child_->mark();
    xdotool({"key", "F6"});
    ASSERT_GE(child_->wait_line("resize 640 400", mark_), 0);

    // Dragged larger, the window keeps the frame unscaled at its top-left, black beyond it,
    // and the pointer beyond it reports the last cell.
    std::ostringstream id;
    id << window_;
    mark_ = child_->mark();
    xdotool({"windowsize", id.str(), "800", "480"});
    ASSERT_GE(child_->wait_line("resize 800 480", mark_), 0);
    xdotool({"mousemove", std::to_string(origin_x_ + 700), std::to_string(origin_y_ + 450)});
    EXPECT_GE(child_->wait_line("mouse 80 25 0 0 0 0", mark_), 0);
    const std::vector<uint32_t> want =
        expected_frame(console::Font::builtin(), -16384, std::string("\0@", 2));
    auto differing = [&](const e2e::Grab& g) {
        size_t differ = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 800; ++x)
                differ += g.at(x, y) != (x < 640 && y < 400 ? want[size_t(y) * 640 + x] : 0u);
        return differ;
    };
    const e2e::Grab larger = grab_until(origin_x_, origin_y_, 800, 480, [&](const e2e::Grab& g) {
        return g.pixels.size() == size_t(800) * 480 && differing(g) == 0;
    });
    ASSERT_EQ(larger.pixels.size(), size_t(800) * 480);
    EXPECT_EQ(differing(larger), 0u);
}

TEST_F(ConsoleCheck, TitleAndClock) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(d, window_, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                                 XInternAtom(d, "UTF8_STRING", False), &type, &format, &count,
                                 &after, &data),
              Success);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), count),
              "console-check \xE2\x86\x92 \xC3\xBC");
    XFree(data);
    XCloseDisplay(d);

    // The clock read between two readings of the system's clock: its date is that of one of
    // them (midnight may pass in between), its seconds since midnight between theirs.
    struct Reading {
        std::string date;
        int seconds;
    };
    auto now = []() {
        const time_t t = time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        char date[16];
        std::strftime(date, sizeof date, "%m-%d-%Y", &tm);
        return Reading{date, tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec};
    };
    mark_ = child_->mark();
    const Reading first = now();
    xdotool({"key", "F8"});
    const long i =
        child_->wait_for([](const std::string& l) { return l.rfind("clock ", 0) == 0; }, mark_);
    const Reading second = now();
    ASSERT_GE(i, 0);
    const std::string line = child_->lines()[static_cast<size_t>(i)];
    // "clock SECONDS.mmm MM-DD-YYYY HH:MM:SS".
    EXPECT_TRUE(line.find(first.date) != std::string::npos ||
                line.find(second.date) != std::string::npos)
        << line;
    const double timer = std::stod(line.substr(6));
    if (second.seconds >= first.seconds) {
        EXPECT_GE(timer, first.seconds);
        EXPECT_LT(timer, second.seconds + 1);
    } else {  // across midnight
        EXPECT_TRUE(timer >= first.seconds || timer < second.seconds + 1) << line;
    }
}

TEST_F(ConsoleCheck, ClosingTheWindowEndsWithStatusZero) {
    std::ostringstream id;
    id << "0x" << std::hex << window_;
    xtest({"close", id.str()});
    EXPECT_EQ(child_->wait_exit(), 0);
    EXPECT_EQ(child_->lines().back(), "exit 0");
}

}  // namespace
