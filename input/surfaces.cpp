/*
 * Turns button 1 over the panel and the ribbon into flags in State, through two tables of member
 * pointers indexed by button and by label. A press only arms; the release over a target raises its
 * flag. The scroll flags are then carried out by serve_step_requests, which therefore has to run
 * after panel_and_ribbon, while the F-key and Enter flags are only raised here. HORMP, VERMP and
 * BUTTONDOWN1 must already hold this pass's values.
 */
#include "input/surfaces.h"

#include <iterator>

#include "screen/list_window.h"
#include "screen/navigation.h"
#include "screen/panel.h"
#include "screen/ribbon.h"
#include "screen/status.h"

namespace brimlow {

namespace {

using console::Console;

constexpr int64_t kPlainFg = 0, kLitFg = 7;

// Per panel button, in the order of PanelButton: its armed flag and the flag its release
// raises (none for quit, which ends the program).
struct PanelBinding {
    int64_t State::*armed;
    // Null for Quit alone, so panel_button has to deal with Quit before it writes through this
    // pointer.
    int64_t State::*raises;
};
// The row is found by casting the PanelButton value to an index, so a button added to the enum
// needs its row at the same position here.
constexpr PanelBinding kPanelBindings[] = {{&State::B1WASDOWN_OVERTOP, &State::SCROLLRIBBONTOP},
                                           {&State::B1WASDOWN_OVERPGUP, &State::SCROLLRIBBONPGUP},
                                           {&State::B1WASDOWN_OVERUP, &State::SCROLLRIBBONUP},
                                           {&State::B1WASDOWN_OVERF1, &State::ISF1RELEASED_FLAG},
                                           {&State::B1WASDOWN_OVERF2, &State::ISF2RELEASED_FLAG},
                                           {&State::B1WASDOWN_OVERF3, &State::ISF3RELEASED_FLAG},
                                           {&State::B1WASDOWN_OVERF4, &State::ISF4RELEASED_FLAG},
                                           {&State::B1WASDOWN_OVEREN, &State::ISENTERRELEASED_FLAG},
                                           {&State::B1WASDOWN_OVERSHIFT, &State::DOUBLE_LSHIFTKEY},
                                           {&State::B1WASDOWN_OVERQUIT, nullptr},
                                           {&State::B1WASDOWN_OVERDN, &State::SCROLLRIBBONDN},
                                           {&State::B1WASDOWN_OVERPGDN, &State::SCROLLRIBBONPGDN},
                                           {&State::B1WASDOWN_OVERCEND, &State::SCROLLRIBBONEND}};

// Per ribbon label, in the order of RibbonLabel: the flag its release raises.
constexpr int64_t State::*kRibbonRaises[] = {
    &State::SCROLLRIBBONTOP,   &State::SCROLLRIBBONPGUP,     &State::SCROLLRIBBONUP,
    &State::ISF1RELEASED_FLAG, &State::ISF2RELEASED_FLAG,    &State::ISF3RELEASED_FLAG,
    &State::ISF4RELEASED_FLAG, &State::ISENTERRELEASED_FLAG, &State::SCROLLRIBBONDN,
    &State::SCROLLRIBBONPGDN,  &State::SCROLLRIBBONEND};

// Checks the lengths only. Two rows swapped would still compile and make a button raise another
// one's flag.
static_assert(std::size(kPanelBindings) == 13 && std::size(kRibbonRaises) == 11);

// One panel button's hover, press, release or cancel.
void panel_button(State& s, Console& con, const PanelButtonPlace& place) {
    const PanelBinding& binding = kPanelBindings[static_cast<size_t>(place.button)];
    int64_t& armed = s.*binding.armed;
    // A button is three rows high: with top_row 10 it answers on rows 10 to 12. Its columns leave
    // out two at each side of the panel.
    const bool over = s.VERMP >= place.top_row && s.VERMP <= place.top_row + 2 &&
                      s.HORMP >= s.XDIMCOL + 3 && s.HORMP <= s.XDIMCOL + PANEL_COLUMNS - 2;
    auto redraw = [&](bool pressed, int64_t label_fg) {
        draw_panel_button(s, con, place, pressed);
        con.Color(label_fg, PANEL_COLOUR);
        print_panel_label(s, con, place);
        con.Display();
    };
    if (!over) {
        if (armed == 1) {  // slid off while pressed: cancelled
            armed = 0;
            redraw(false, kPlainFg);
        }
        return;
    }
    con.Color(kLitFg, PANEL_COLOUR);
    print_panel_label(s, con, place);
    // Runs in each pass while the button is held, so arming and the pressed drawing simply repeat;
    // the flag is raised once, because the release clears armed first.
    if (s.BUTTONDOWN1 != 0) {
        armed = 1;
        redraw(true, kLitFg);
    } else if (armed == 1) {
        armed = 0;
        if (place.button == PanelButton::Quit) {
            redraw(false, kLitFg);
            UPDATENEXTTOCCL_BUSY(s, con, "Terminating...");
            // This throws, so neither the null raises pointer below nor the cursor restore in
            // panel_hover is reached.
            end_program();
        }
        s.*binding.raises = 1;
        redraw(false, kLitFg);
    }
}

void panel_hover(State& s, Console& con, const PointerCommands& commands) {
    if (s.RIGHTSIDEPANELFLAG != -1 || s.HORMP <= s.XDIMCOL || s.HORMP > s.XDIMCOL + PANEL_COLUMNS)
        return;
    // Printing labels and buttons moves the text cursor, so its place is kept here and put back
    // after the loop.
    s.CRXOSC = con.CursorColumn();
    s.CRYOSC = con.CursorRow();
    const auto buttons = shown_panel_buttons(s);
    con.Color(kPlainFg, PANEL_COLOUR);
    for (const PanelButtonPlace& place : buttons) print_panel_label(s, con, place);
    // Dn, PgDn and End first, then the rest from the top.
    static constexpr size_t kOrder[] = {10, 11, 12, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // kOrder reaches index 12, so shown_panel_buttons has to give all 13 places in enum order.
    // Quit (9) comes straight after Shift (8), which is why the toggle check can sit at Quit's
    // turn and still catch a flag raised one step earlier.
    for (size_t i : kOrder) {
        // Shift's button just raised DOUBLE_LSHIFTKEY, which the next step 7 resets: toggle now.
        if (buttons[i].button == PanelButton::Quit && s.DOUBLE_LSHIFTKEY == 1 &&
            commands.tree_file_toggle)
            commands.tree_file_toggle(s, con);
        panel_button(s, con, buttons[i]);
    }
    locate_hidden(s, con, s.CRYOSC, s.CRXOSC);
}

void ribbon_hover(State& s, Console& con) {
    // With XDIMCOL 120 the ribbon answers in columns 118 to 120. SCROLLBARFLAG remembers that it
    // is drawn, so hide_ribbon runs once on leaving and not in each later pass.
    if (s.HORMP < s.XDIMCOL - 2 || s.HORMP > s.XDIMCOL) {
        if (s.SCROLLBARFLAG == 1) hide_ribbon(s, con);
        s.SCROLLBARFLAG = 0;
        return;
    }
    s.SCROLLBARFLAG = 1;
    s.CRXOSC = con.CursorColumn();
    s.CRYOSC = con.CursorRow();
    draw_ribbon(s, con);
    for (const RibbonLabelPlace& place : ribbon_labels(s.YDIMROW)) {
        if (s.VERMP < place.first_row || s.VERMP > place.last_row) continue;
        light_ribbon_label(s, con, place);
        if (s.BUTTONDOWN1 != 0) {
            // One flag serves all labels, unlike the panel's flag per button. It is cleared before
            // a label fires, so a release raises one request even if the rows of two labels
            // overlap.
            s.B1WASDOWN = 1;
        } else if (s.B1WASDOWN == 1) {
            s.B1WASDOWN = 0;
            s.*kRibbonRaises[static_cast<size_t>(place.label)] = 1;
        }
    }
    locate_hidden(s, con, s.CRYOSC, s.CRXOSC);
}

}  // namespace

void panel_and_ribbon(State& s, Console& con, const PointerCommands& commands) {
    panel_hover(s, con, commands);
    // Called even when the pointer is on the panel, because this call is also what takes a shown
    // ribbon away.
    ribbon_hover(s, con);
}

void serve_step_requests(State& s, Console& con) {
    struct Request {
        int64_t State::*flag;
        void (*step)(State&, Console&);
        const char* status;  // nullptr: none
    };
    static constexpr Request kRequests[] = {
        {&State::SCROLLRIBBONUP, line_up, nullptr},  {&State::SCROLLRIBBONDN, line_down, nullptr},
        {&State::SCROLLRIBBONEND, go_end, nullptr},  {&State::SCROLLRIBBONTOP, go_top, nullptr},
        {&State::SCROLLRIBBONPGUP, page_up, "PgUp"}, {&State::SCROLLRIBBONPGDN, page_down, "PgDn"},
    };
    // Describes this call only: it ends as 1 if at least one request was carried out.
    s.step_request_served = 0;
    for (const Request& r : kRequests) {
        if (s.*r.flag != 1) continue;
        // Cleared before the step is taken, so one click gives one step. Several raised flags are
        // all served in the same call, in table order.
        s.*r.flag = 0;
        s.step_request_served = 1;
        mark_activity(s, con);
        if (r.status != nullptr) UPDATENEXTTOCCL_DONE(s, con, r.status);
        r.step(s, con);
        // No double click from these clicks: it would page up once the ribbon or panel goes.
        s.BUTTON1LOG_FIRSTDETECTION[2] = 0;
        s.SHUTDOWNISNOLONGER = 1;
    }
}

}  // namespace brimlow
