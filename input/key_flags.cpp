/*
 * Turns the keyboard's present state into flags stored in the shared state, sampled once per pass,
 * so edges come from comparing a key with what the previous pass left there. The combination flags
 * keep no memory, while the release flags use their own old value as memory. The tap detector
 * carries a pending press time and a four-entry log per modifier, which clear_tap_log empties.
 */
#include "input/key_flags.h"

#include <cmath>

namespace brimlow {

namespace {

using namespace console::key;

// The six modifiers in tap-log order, and their result flags.
constexpr int64_t kTapKeys[6] = {LShift, LCtrl, LAlt, RAlt, RShift, RCtrl};

// Takes the log index plus one; any number outside 1 to 5 lands on right Ctrl.
int64_t& double_flag(Keys& s, int n) {
    switch (n) {
        case 1: return s.DOUBLE_LSHIFTKEY;
        case 2: return s.DOUBLE_LCTRLKEY;
        case 3: return s.DOUBLE_LALTKEY;
        case 4: return s.DOUBLE_RALTKEY;
        case 5: return s.DOUBLE_RSHIFTKEY;
        default: return s.DOUBLE_RCTRLKEY;
    }
}

// One pass of a plain release flag for a key that is (or is not) held now.
void release_flag(int64_t& flag, bool down) {
    if (down)
        flag = -1;
    else
        flag = flag == -1 ? 1 : 0;
}

}  // namespace

void RETURNCOMBO(Keys& s, console::Console& con) {
    auto both = [&](int64_t a, int64_t b) -> int64_t {
        return con.KeyDown(a) != 0 && con.KeyDown(b) != 0 ? 1 : 0;
    };
    s.LALT_RALT = both(LAlt, RAlt);
    s.LSHIFT_RSHIFT = both(LShift, RShift);
    s.LCTRL_RCTRL = both(LCtrl, RCtrl);
    s.LCTRL_HOME = both(LCtrl, Home);
    s.RCTRL_HOME = both(RCtrl, Home);
    s.LCTRL_END = both(LCtrl, End);
    s.RCTRL_END = both(RCtrl, End);
}

void read_first_key_event(Keys& s, console::Console& con) {
    s.ISTILDERELEASED = 0;
    s.ISSLASHRELEASED = 0;
    const int64_t event = con.KeyHit();
    if (event >= 0) return;
    const int64_t code = -event;
    // A queued release can be older than a new press of the same key, so the key must also be up
    // now.
    if (code == BackQuote && con.KeyDown(code) == 0) s.ISTILDERELEASED = 1;
    if (code == Slash && con.KeyDown(code) == 0) s.ISSLASHRELEASED = 1;
}

void update_release_flags(State& s, console::Console& con) {
    release_flag(s.ISF12RELEASED_FLAG, con.KeyDown(F12) != 0);
    release_flag(s.ISF1RELEASED_FLAG, con.KeyDown(F1) != 0);
    release_flag(s.ISF2RELEASED_FLAG, con.KeyDown(F2) != 0);
    release_flag(s.ISF3RELEASED_FLAG, con.KeyDown(F3) != 0);
    release_flag(s.ISF4RELEASED_FLAG, con.KeyDown(F4) != 0);
    const bool right_alt = con.KeyDown(RAlt) != 0;
    if (con.KeyDown(Enter) != 0) {
        if (!right_alt) s.ISENTERRELEASED_FLAG = -1;
    } else if (s.ISENTERRELEASED_FLAG == -1) {
        // With right Alt held the flag stays -1, which keeps the release pending for a later pass.
        if (!right_alt) s.ISENTERRELEASED_FLAG = 1;
    } else {
        s.ISENTERRELEASED_FLAG = 0;
    }
    release_flag(s.ISBUTTON3RELEASED_FLAG, s.BUTTONDOWN3 != 0);
}

void double_tap_detector(State& s, console::Console& con) {
    // Each step for all six keys before the next step.
    for (int i = 0; i < 6; ++i) s.KEYTAP_BUTTONDOWN[i] = con.KeyDown(kTapKeys[i]);
    const double now = std::round(con.Timer() * 1000.0) / 1000.0;
    // Zero means no press is pending, so later passes of a long hold keep the first time.
    for (int i = 0; i < 6; ++i)
        if (s.KEYTAP_PREVCLICK[i] == 0 && s.KEYTAP_BUTTONDOWN[i] != 0) s.KEYTAP_PREVCLICK[i] = now;
    for (int i = 0; i < 6; ++i) {
        if (s.KEYTAP_BUTTONDOWN[i] != 0 || s.KEYTAP_PREVCLICK[i] == 0) continue;
        auto& log = s.KEYTAP_LOG_FIRSTDETECTION[i];
        // Drops the oldest entry; the newest press is always last.
        log = {log[1], log[2], log[3], s.KEYTAP_PREVCLICK[i]};
        s.KEYTAP_PREVCLICK[i] = 0;
    }
    for (int i = 0; i < 6; ++i) {
        const auto& log = s.KEYTAP_LOG_FIRSTDETECTION[i];
        // With DCLICKTIME at 0.3, presses at 10.0 and 10.2 give 0.2 and raise the flag. An empty
        // log gives 0 - 0 = 0, also below the limit, so the older entry must not round to zero.
        double_flag(s, i + 1) = log[3] - log[2] < s.DCLICKTIME && std::nearbyint(log[2]) != 0;
    }
}

void clear_tap_log(Keys& s, int n) {
    if (n < 1 || n > 6) return;
    // A press still pending in KEYTAP_PREVCLICK survives and is logged when its key comes up.
    s.KEYTAP_LOG_FIRSTDETECTION[n - 1] = {};
}

}  // namespace brimlow
