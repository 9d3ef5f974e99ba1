// Release flags and double taps, pass by pass, on a console whose clock and keys the test sets.
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/null_backend.h"
#include "input/key_flags.h"

namespace brimlow {
namespace {

using namespace console::key;

class ClockBackend : public console::NullBackend {
public:
    console::LocalTime local_time() override {
        const int64_t ms = static_cast<int64_t>(now * 1000.0 + 0.5);
        return {2024, 1, 2, static_cast<int>(ms / 3600000), static_cast<int>(ms / 60000 % 60),
                static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000)};
    }
    double now = 36000;  // 10:00:00
};

class KeyFlags : public ::testing::Test {
protected:
    KeyFlags() : con(backend) {}
    // One pass at time `t` (seconds after 10:00) with `key` held or not: the change is shown
    // at the pass boundary, then the detectors run as the main loop runs them.
    void pass(double t, int64_t key, bool down) {
        backend.now = 36000 + t;
        if (down)
            con.keys().press(key);
        else
            con.keys().release(key);
        con.Display();
        con.Display();
        RETURNCOMBO(s, con);
        update_release_flags(s, con);
        double_tap_detector(s, con);
    }
    // Taps of left Shift: each a press at `presses[i]` held `hold` seconds; returns how many
    // passes saw the double-tap flag, with a consumer that clears it as the program does.
    int fired(std::initializer_list<double> presses, double hold) {
        s = State{};
        int count = 0;
        double t = 0;
        for (double p : presses) {
            for (; t < p; t += 0.002) check(t, false, count);
            for (; t < p + hold; t += 0.002) check(t, true, count);
        }
        for (double end = t + 1; t < end; t += 0.002) check(t, false, count);
        return count;
    }
    void check(double t, bool down, int& count) {
        pass(t, LShift, down);
        if (s.DOUBLE_LSHIFTKEY == 1) {
            ++count;
            s.DOUBLE_LSHIFTKEY = 0;
            clear_tap_log(s, 1);
        }
    }
    ClockBackend backend;
    console::Console con;
    State s;
};

TEST_F(KeyFlags, DoubleTapsCompareTheStartsOfTwoPresses) {
    EXPECT_EQ(fired({0.0, 0.30}, 0.05), 1);
    EXPECT_EQ(fired({0.0, 0.33}, 0.05), 0);         // exactly the window: no double tap
    EXPECT_EQ(fired({0.0, 0.32}, 0.30), 1);         // a long first tap, pressed again soon
    EXPECT_EQ(fired({0.0, 1.2}, 1.0), 0);           // a hold, then a tap
    EXPECT_EQ(fired({0.0, 0.1, 0.2}, 0.04), 1);     // three quick taps fire once
    EXPECT_EQ(fired({0.0, 0.1, 0.2, 0.3}, 0.04), 2);
}

TEST_F(KeyFlags, ReleaseFlagsLastOnePass) {
    std::string seen;
    for (bool down : {false, true, true, false, false, false}) {
        pass(0, F1, down);
        seen += std::to_string(s.ISF1RELEASED_FLAG) + " ";
    }
    EXPECT_EQ(seen, "0 -1 -1 1 0 0 ");
}

TEST_F(KeyFlags, RightAltHoldsTheEnterReleaseBack) {
    pass(0, Enter, true);
    pass(0, RAlt, true);
    pass(0, Enter, false);
    EXPECT_EQ(s.ISENTERRELEASED_FLAG, -1);  // released under right Alt: not yet
    pass(0, RAlt, false);
    EXPECT_EQ(s.ISENTERRELEASED_FLAG, 1);   // reported once right Alt is up
    pass(0, RAlt, false);
    EXPECT_EQ(s.ISENTERRELEASED_FLAG, 0);
    // Pressed and released while right Alt is held: never armed.
    pass(0, RAlt, true);
    pass(0, Enter, true);
    pass(0, Enter, false);
    pass(0, RAlt, false);
    EXPECT_EQ(s.ISENTERRELEASED_FLAG, 0);
}

TEST_F(KeyFlags, ReleaseEventsOfBackQuoteAndSlashOnlyWhenTheKeyIsUp) {
    con.keys().press(BackQuote);
    con.keys().release(BackQuote);
    con.keys().press(BackQuote);  // pressed again before the release event is read
    for (int i = 0; i < 6; ++i) con.Display();
    read_first_key_event(s, con);  // the press
    EXPECT_EQ(s.ISTILDERELEASED, 0);
    read_first_key_event(s, con);  // the release, with the key shown down again
    EXPECT_EQ(s.ISTILDERELEASED, 0);
    read_first_key_event(s, con);  // the second press
    con.keys().press(Slash);
    con.keys().release(Slash);
    for (int i = 0; i < 4; ++i) con.Display();
    read_first_key_event(s, con);  // slash down
    read_first_key_event(s, con);  // slash up
    EXPECT_EQ(s.ISSLASHRELEASED, 1);
    read_first_key_event(s, con);
    EXPECT_EQ(s.ISSLASHRELEASED, 0);  // one pass only
}

}  // namespace
}  // namespace brimlow
