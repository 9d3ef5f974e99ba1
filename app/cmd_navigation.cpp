/*
 * Steps the view or the text cursor by one typed key per call, and jumps to the list's top or end
 * from key flags set beforehand.
 */
#include "app/cmd_navigation.h"

#include "console/keys.h"
#include "screen/navigation.h"

namespace brimlow {

void keyboard_navigation(State& s, console::Console& con) {
    const std::string key = con.InKey();
    if (key.empty()) return;
    mark_activity(s, con);
    // An extended key arrives as a NUL byte plus a code; a plain character has been consumed by
    // now and moves nothing.
    if (key.size() != 2 || key[0] != '\0') return;  // only extended keys navigate
    switch (console::key::of_typed(key)) {
        case console::key::Up: line_up(s, con); break;
        case console::key::Down: line_down(s, con); break;
        case console::key::PgUp: page_up(s, con); break;
        case console::key::PgDn: page_down(s, con); break;
        case console::key::Left: s.column_left(); break;
        case console::key::Right: s.column_right(s.XDIMCOL); break;
        default: break;
    }
}

void ctrl_home_end(State& s, console::Console& con) {
    if (s.LCTRL_HOME != 0 || s.RCTRL_HOME != 0) {
        mark_activity(s, con);
        go_top(s, con);
    }
    // Not an else: with both chords flagged, the jump to the end runs last.
    if (s.LCTRL_END != 0 || s.RCTRL_END != 0) {
        mark_activity(s, con);
        go_end(s, con);
    }
}

}  // namespace brimlow
