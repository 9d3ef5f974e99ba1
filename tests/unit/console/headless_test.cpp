#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>

#include "console/console.h"
#include "console/headless_backend.h"

namespace console {
namespace {

TEST(Script, MalformedLinesAreNamed) {
    for (const char* bad : {"wait", "wait -1", "down NoSuchKey", "mouse 1", "press 4",
                            "resize 0 5", "dump all", "frobnicate", "clipboard a\\q",
                            "close now", "workrate -1", "workrate", "after-work walk",
                            "after-work 10", "after-work walk x", "after-work walk 1 2",
                            "clipboard \\x4", "clipboard \\xG0", "clipboard end\\"}) {
        try {
            parse_script("# comment\n\n" + std::string(bad) + "\n");
            ADD_FAILURE() << bad;
        } catch (const ScriptError& e) {
            EXPECT_NE(std::string(e.what()).find("line 3"), std::string::npos) << e.what();
        }
    }
}

TEST(Script, ClipboardTextReadsCEscapes) {
    struct Case {
        const char* line;
        std::string text;
    } cases[] = {
        {"clipboard plain  text ", "plain  text "},
        {"clipboard first\\r\\nsecond\\n", "first\r\nsecond\n"},
        {"clipboard a\\tb\\\\n", "a\tb\\n"},
        {"clipboard \\x00\\xff\\xC9x", std::string("\0\xFF\xC9x", 4)},
        {"clipboard", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_script(c.line)[0].text, c.text) << c.line;
}

TEST(Script, TapAndTypeExpandToTimedKeyEvents) {
    const Script s = parse_script("tap F2\ntype ab\n");
    ASSERT_EQ(s.size(), 12u);
    EXPECT_EQ(s[0].kind, ScriptLine::Kind::KeyDown);
    EXPECT_EQ(s[0].a, key::F2);
    EXPECT_EQ(s[1].seconds, 0.05);
    EXPECT_EQ(s[2].kind, ScriptLine::Kind::KeyUp);
    EXPECT_EQ(s[4].a, 'a');
    EXPECT_EQ(s[4].text, "a");
    EXPECT_EQ(s[8].a, 'b');
    EXPECT_EQ(parse_script("down 100304\n")[0].a, key::LShift);
}

struct HeadlessRun {
    std::ostringstream out;
    HeadlessBackend backend;
    Console con;
    explicit HeadlessRun(const std::string& script, LocalTime start = {2024, 2, 28, 23, 59, 58, 0})
        : backend(parse_script(script), out, start), con(backend) {}
};

TEST(Headless, DumpsShowTheLastPresentedFrameOnly) {
    HeadlessRun r("wait 0.5\ndump\ndump colors\ntitle\n");
    r.con.NewScreen(6, 2);
    r.con.ControlCharacters(false);
    r.con.Color(9, 0);
    r.con.Print("Hi\x01", false);
    r.con.SetTitle("T: é");
    r.con.Display();
    r.con.Print("later", false);  // never presented
    EXPECT_THROW(
        for (;;) r.con.Limit(100), ScriptEnded);
    EXPECT_EQ(r.out.str(),
              "Hi☺   \n      \n----\n"
              "909090707070\n707070707070\n----\n"
              "T: é\n");
}

TEST(Headless, TheVirtualClockMovesOnlyWhenTheProgramSleepsOrPresents) {
    HeadlessRun r("wait 10\n");
    EXPECT_EQ(r.con.Time(), "23:59:58");
    r.con.Delay(1.5);
    EXPECT_EQ(r.con.Time(), "23:59:59");
    EXPECT_DOUBLE_EQ(r.con.Timer(), 86399.5);
    r.con.Delay(0.5);
    EXPECT_EQ(r.con.Date(), "02-29-2024");
    EXPECT_EQ(r.con.Time(), "00:00:00");
    for (int i = 0; i < 150; ++i) r.con.Limit(100);  // 1.49 s at 100 passes a second
    EXPECT_EQ(r.con.Time(), "00:00:01");
}

TEST(Headless, ScriptInputArrivesWhenItsTimeComes) {
    HeadlessRun r("wait 1\ntap a\nmouse 3 2\npress 1\nwheel 1\nresize 10 4\nclipboard some text\nwait 5\n");
    r.con.NewScreen(20, 5);
    r.con.Delay(0.9);
    EXPECT_EQ(r.con.KeyHit(), 0);
    r.con.Delay(0.12);
    EXPECT_EQ(r.con.KeyHit(), 'a');
    EXPECT_EQ(r.con.KeyDown('A'), -1);
    EXPECT_EQ(r.con.InKey(), "a");
    r.con.Delay(0.1);
    EXPECT_EQ(r.con.KeyHit(), -'a');
    EXPECT_EQ(r.con.KeyDown('a'), 0);
    ASSERT_EQ(r.con.MouseInput(), -1);
    EXPECT_EQ(r.con.MouseX(), 3);
    EXPECT_EQ(r.con.MouseY(), 2);
    ASSERT_EQ(r.con.MouseInput(), -1);
    EXPECT_EQ(r.con.MouseButton(1), -1);
    ASSERT_EQ(r.con.MouseInput(), -1);
    EXPECT_EQ(r.con.MouseWheel(), 1);
    ASSERT_EQ(r.con.MouseInput(), -1);
    EXPECT_EQ(r.con.MouseWheel(), 0);
    EXPECT_EQ(r.con.MouseInput(), 0);
    EXPECT_EQ(r.con.ResizeWidth(), 80);
    EXPECT_EQ(r.con.ResizeHeight(), 64);
    EXPECT_EQ(r.con.Clipboard(), "some text");
}

// Long work runs on a clock of its own: the script's clock stands still, the work's moves by
// the items at the script's rate. An after-work line holds the script until the named work
// reaches its count, and the lines after it run there; the work is asked to look by then.
TEST(Headless, LongWorkHasItsOwnClockAndTheScriptCanActAtAnItem) {
    HeadlessRun r("workrate 1000\nafter-work walk 2500\ndown Esc\nstate\nwait 1\nclose\nwait 1\n");
    r.con.NewScreen(20, 5);
    r.con.Delay(0.01);  // the first lines run
    const double script_clock = r.con.Timer(), work_clock = r.con.WorkClock();
    r.con.WorkBegins("listing");  // not the work the script waits for
    EXPECT_EQ(r.con.WorkLookBy(), std::numeric_limits<int64_t>::max());
    r.con.Working(5000);
    r.con.WorkEnds();
    EXPECT_FALSE(r.con.TakeTypedEsc());
    r.con.WorkBegins("walk");
    EXPECT_EQ(r.con.WorkLookBy(), 2500);
    r.con.Working(2000);
    EXPECT_FALSE(r.con.TakeTypedEsc());
    r.con.Working(2500);
    EXPECT_TRUE(r.con.TakeTypedEsc());  // typed at item 2,500
    EXPECT_FALSE(r.con.TakeTypedEsc());  // and taken
    EXPECT_EQ(r.con.WorkLookBy(), std::numeric_limits<int64_t>::max());
    r.con.WorkEnds();
    EXPECT_DOUBLE_EQ(r.con.Timer(), script_clock);
    EXPECT_NEAR(r.con.WorkClock() - work_clock, 7.5, 1e-9);  // 7,500 items at 1,000 a second
    EXPECT_NE(r.out.str().find("state at=work line=4"), std::string::npos) << r.out.str();
    // The window closed: the next look at the input ends the program.
    EXPECT_THROW(for (;;) r.con.Limit(100), ProgramExit);
}

// An after-work line whose work ends with fewer items goes on at its end.
TEST(Headless, AfterWorkGoesOnWhenItsWorkEndsShort) {
    HeadlessRun r("after-work sort 100\ntap Esc\nwait 1\n");
    r.con.Delay(0.01);
    r.con.WorkBegins("sort");
    r.con.Working(40);
    EXPECT_FALSE(r.con.TakeTypedEsc());
    r.con.WorkEnds();
    EXPECT_TRUE(r.con.TakeTypedEsc());
}

// The batched form of a loop of InKey calls stopping at Esc: the same keys taken, the same
// stopping call, and a long run with nothing typed passes through at once.
TEST(Headless, InKeyUntilEscTakesOneTypedKeyPerCall) {
    HeadlessRun r("wait 1\ntype ab\ntap Esc\ntype c\nwait 5\n");
    r.con.Delay(2);
    EXPECT_EQ(r.con.InKeyUntilEsc(2), 0);  // a and b
    EXPECT_EQ(r.con.InKeyUntilEsc(5), 1);  // Esc
    EXPECT_EQ(r.con.InKey(), "c");
    EXPECT_EQ(r.con.InKeyUntilEsc(int64_t{1} << 40), 0);
}

TEST(Headless, PointerCellsStayOnTheScreen) {
    // As in the window: a pointer dragged outside reports the nearest cell; a warp arrives
    // as a move.
    HeadlessRun r("wait 0.5\nmouse 500 -3\nmouse 0 4\nwait 1\n");
    r.con.NewScreen(20, 5);
    r.con.MouseMove(7, 9);
    r.con.Delay(0.6);
    ASSERT_EQ(r.con.MouseInput(), -1);
    EXPECT_EQ(r.con.MouseX(), 7);
    EXPECT_EQ(r.con.MouseY(), 5);
    ASSERT_EQ(r.con.MouseInput(), -1);
    EXPECT_EQ(r.con.MouseX(), 20);
    EXPECT_EQ(r.con.MouseY(), 1);
    ASSERT_EQ(r.con.MouseInput(), -1);
    EXPECT_EQ(r.con.MouseX(), 1);
    EXPECT_EQ(r.con.MouseY(), 4);
    EXPECT_EQ(r.con.MouseInput(), 0);
}

TEST(Headless, PaletteDumpAndScreenshotFollowThePresentedPalette) {
    // This process's own file: tests run side by side share the temporary folder.
    const std::string shot =
        ::testing::TempDir() + "/brimlow-shot-" + std::to_string(getpid()) + ".ppm";
    HeadlessRun r("wait 0.01\npalette\nscreenshot " + shot + "\n");
    r.con.NewScreen(2, 1);
    r.con.ControlCharacters(false);
    r.con.Color(1, 0);
    r.con.Print(std::string(1, '\xDB'), false);  // full block in colour 1
    r.con.PaletteColor(1, 0x12, 0x34, 0x56);
    r.con.Display();
    EXPECT_THROW(r.con.Delay(1), ScriptEnded);
    std::istringstream lines(r.out.str());
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "000000");
    std::getline(lines, line);
    EXPECT_EQ(line, "123456");
    std::ifstream ppm(shot, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    ppm >> magic >> w >> h >> max;
    ppm.get();
    ASSERT_EQ(magic, "P6");
    ASSERT_EQ(w, 16);
    ASSERT_EQ(h, 16);
    std::vector<unsigned char> px(w * h * 3);
    ppm.read(reinterpret_cast<char*>(px.data()), px.size());
    EXPECT_EQ(px[0], 0x12);  // top-left pixel of the full block
    EXPECT_EQ(px[1], 0x34);
    EXPECT_EQ(px[2], 0x56);
    EXPECT_EQ(px[(8 * 16 + 12) * 3], 0);  // the blank second cell
    std::remove(shot.c_str());
}

}  // namespace
}  // namespace console
