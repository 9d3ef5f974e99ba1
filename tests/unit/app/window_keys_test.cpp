// The window keys on a console that records what the window was asked to do.
#include <gtest/gtest.h>

#include <vector>

#include "app/cmd_window_keys.h"
#include "console/console.h"
#include "console/null_backend.h"
#include "input/key_flags.h"

namespace brimlow {
namespace {

using namespace console::key;

// Keeps every full-screen request in call order, so a test can check both how many were made and
// which way each one switched.
class WindowBackend : public console::NullBackend {
public:
    void full_screen(bool on) override { requests.push_back(on); }
    std::vector<bool> requests;
};

class WindowKeys : public ::testing::Test {
protected:
    WindowKeys() : con(backend) {
        con.NewScreen(186, 49);
        s.YDIMROW = 48;
    }
    // A press or release of `code`, shown to the program at the next pass boundary.
    void key(int64_t code, bool down) {
        if (down)
            con.keys().press(code);
        else
            con.keys().release(code);
        // One boundary may not be enough: a key state the program has not read yet moves on only
        // at every second one, so two frames are presented per change.
        con.Display();
        con.Display();
    }
    // Declared before con, which is constructed from it, because members are initialised in
    // declaration order.
    WindowBackend backend;
    console::Console con;
    State s;
};

TEST_F(WindowKeys, InsReleasedSwitchesBetweenUnderlineAndBlockCursors) {
    std::vector<std::pair<int, int>> shapes;
    for (int i = 0; i < 2; ++i) {
        key(Ins, true);
        key(Ins, false);
        // One call takes one queued event, so the press and the release need a call each.
        read_second_key_event(s, con);  // the press: nothing
        read_second_key_event(s, con);  // the release
        shapes.emplace_back(s.CURSORS, s.CURSORE);
    }
    // Only the start line alternates: the first release gives 0 to 31, the second 30 to 31.
    EXPECT_EQ(shapes, (std::vector<std::pair<int, int>>{{0, 31}, {30, 31}}));
}

TEST_F(WindowKeys, DoubleLeftAltSwitchesFullScreenAndConsumesTheTap) {
    // Non-zero times make the clearing visible; they are set once, so the second round checks that
    // the entry stays zero.
    s.KEYTAP_LOG_FIRSTDETECTION[2] = {0, 0, 36000.0, 36000.2};
    for (int i = 0; i < 2; ++i) {
        s.DOUBLE_LALTKEY = 1;
        window_double_taps(s, con);
        EXPECT_EQ(s.DOUBLE_LALTKEY, 0);
        EXPECT_EQ(s.KEYTAP_LOG_FIRSTDETECTION[2], (std::array<double, 4>{}));
    }
    EXPECT_EQ(backend.requests, (std::vector<bool>{true, false}));
    EXPECT_NE(con.screen().row_text(49).find("LastKeyMouseInput: Pressed 'Double_LeftALTkey';"),
              std::string::npos);
}

TEST_F(WindowKeys, BothAltKeysAreAcknowledgedWhileHeld) {
    key(LAlt, true);
    key(RAlt, true);
    RETURNCOMBO(s, con);
    alt_chords_and_quit(s, con);
    EXPECT_EQ(s.LALT_RALT, 0);
    EXPECT_NE(con.screen().row_text(49).find("Pressed 'LeftALTkey+RightALTkey';"),
              std::string::npos);
    // No release was sent for either Alt, so both still count as held when Q arrives.
    key('q', true);  // then Q with them: the program ends
    EXPECT_THROW(alt_chords_and_quit(s, con), console::ProgramExit);
    // The status row is drawn before the exception leaves, so it can still be read here.
    EXPECT_NE(con.screen().row_text(49).find("[Status: BUSY; LastKeyMouseInput: Terminating...;"),
              std::string::npos);
}

}  // namespace
}  // namespace brimlow
