#include "input/surfaces.h"

#include "screen/list_window.h"
#include "screen/navigation.h"
#include "screen/panel.h"
#include "screen/ribbon.h"
#include "screen/status.h"

namespace brimlow {

namespace {

using console::Console;

constexpr int64_t kPlainFg = 0, kLitFg = 7;

// The armed flag of a panel button.
int64_t& armed_flag(State& s, PanelButton button) {
    switch (button) {
        case PanelButton::Top: return s.B1WASDOWN_OVERTOP;
        case PanelButton::PgUp: return s.B1WASDOWN_OVERPGUP;
        case PanelButton::Up: return s.B1WASDOWN_OVERUP;
        case PanelButton::F1: return s.B1WASDOWN_OVERF1;
        case PanelButton::F2: return s.B1WASDOWN_OVERF2;
        case PanelButton::F3: return s.B1WASDOWN_OVERF3;
        case PanelButton::F4: return s.B1WASDOWN_OVERF4;
        case PanelButton::Enter: return s.B1WASDOWN_OVEREN;
        case PanelButton::Shift: return s.B1WASDOWN_OVERSHIFT;
        case PanelButton::Quit: return s.B1WASDOWN_OVERQUIT;
        case PanelButton::Dn: return s.B1WASDOWN_OVERDN;
        case PanelButton::PgDn: return s.B1WASDOWN_OVERPGDN;
        case PanelButton::End: break;
    }
    return s.B1WASDOWN_OVERCEND;
}

// The action of a panel button other than quit.
void fire_panel_button(State& s, PanelButton button) {
    switch (button) {
        case PanelButton::Top: s.SCROLLRIBBONTOP = 1; break;
        case PanelButton::PgUp: s.SCROLLRIBBONPGUP = 1; break;
        case PanelButton::Up: s.SCROLLRIBBONUP = 1; break;
        case PanelButton::F1: s.ISF1RELEASED_FLAG = 1; break;
        case PanelButton::F2: s.ISF2RELEASED_FLAG = 1; break;
        case PanelButton::F3: s.ISF3RELEASED_FLAG = 1; break;
        case PanelButton::F4: s.ISF4RELEASED_FLAG = 1; break;
        case PanelButton::Enter: s.ISENTERRELEASED_FLAG = 1; break;
        case PanelButton::Shift: s.DOUBLE_LSHIFTKEY = 1; break;
        case PanelButton::Dn: s.SCROLLRIBBONDN = 1; break;
        case PanelButton::PgDn: s.SCROLLRIBBONPGDN = 1; break;
        case PanelButton::End: s.SCROLLRIBBONEND = 1; break;
        case PanelButton::Quit: break;
    }
}

// The action of a ribbon label.
void fire_ribbon_label(State& s, RibbonLabel label) {
    switch (label) {
        case RibbonLabel::Top: s.SCROLLRIBBONTOP = 1; break;
        case RibbonLabel::PgUp: s.SCROLLRIBBONPGUP = 1; break;
        case RibbonLabel::Up: s.SCROLLRIBBONUP = 1; break;
        case RibbonLabel::F1: s.ISF1RELEASED_FLAG = 1; break;
        case RibbonLabel::F2: s.ISF2RELEASED_FLAG = 1; break;
        case RibbonLabel::F3: s.ISF3RELEASED_FLAG = 1; break;
        case RibbonLabel::F4: s.ISF4RELEASED_FLAG = 1; break;
        case RibbonLabel::Enter: s.ISENTERRELEASED_FLAG = 1; break;
        case RibbonLabel::Dn: s.SCROLLRIBBONDN = 1; break;
        case RibbonLabel::PgDn: s.SCROLLRIBBONPGDN = 1; break;
        case RibbonLabel::End: s.SCROLLRIBBONEND = 1; break;
    }
}

// One panel button's hover, press, release or cancel.
void panel_button(State& s, Console& con, const PanelButtonPlace& place) {
    int64_t& armed = armed_flag(s, place.button);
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
    if (s.BUTTONDOWN1 != 0) {
        armed = 1;
        redraw(true, kLitFg);
    } else if (armed == 1) {
        armed = 0;
        if (place.button == PanelButton::Quit) {
            redraw(false, kLitFg);
            UPDATENEXTTOCCL_BUSY(s, con, "Terminating...");
            end_program();
        }
        fire_panel_button(s, place.button);
        redraw(false, kLitFg);
    }
}

void panel_hover(State& s, Console& con, const PointerCommands& commands) {
    if (s.RIGHTSIDEPANELFLAG != -1 || s.HORMP <= s.XDIMCOL || s.HORMP > s.XDIMCOL + PANEL_COLUMNS)
        return;
    s.CRXOSC = con.CursorColumn();
    s.CRYOSC = con.CursorRow();
    const auto buttons = shown_panel_buttons(s);
    con.Color(kPlainFg, PANEL_COLOUR);
    for (const PanelButtonPlace& place : buttons) print_panel_label(s, con, place);
    // Dn, PgDn and End first, then the rest from the top.
    static constexpr size_t kOrder[] = {10, 11, 12, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (size_t i : kOrder) {
        if (buttons[i].button == PanelButton::Quit && s.DOUBLE_LSHIFTKEY == 1 &&
            commands.tree_file_toggle)
            commands.tree_file_toggle(s, con);
        panel_button(s, con, buttons[i]);
    }
    locate_hidden(s, con, s.CRYOSC, s.CRXOSC);
}

void ribbon_hover(State& s, Console& con) {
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
            s.B1WASDOWN = 1;
        } else if (s.B1WASDOWN == 1) {
            s.B1WASDOWN = 0;
            fire_ribbon_label(s, place.label);
        }
    }
    locate_hidden(s, con, s.CRYOSC, s.CRXOSC);
}

}  // namespace

void panel_and_ribbon(State& s, Console& con, const PointerCommands& commands) {
    panel_hover(s, con, commands);
    ribbon_hover(s, con);
}

void serve_step_requests(State& s, Console& con) {
    struct Request {
        int64_t State::*flag;
        void (*step)(State&, Console&);
        const char* status;  // nullptr: none
    };
    static constexpr Request kRequests[] = {
        {&State::SCROLLRIBBONUP, line_up, nullptr},
        {&State::SCROLLRIBBONDN, line_down, nullptr},
        {&State::SCROLLRIBBONEND, go_end, nullptr},
        {&State::SCROLLRIBBONTOP, go_top, nullptr},
        {&State::SCROLLRIBBONPGUP, page_up, "PgUp"},
        {&State::SCROLLRIBBONPGDN, page_down, "PgDn"},
    };
    for (const Request& r : kRequests) {
        if (s.*r.flag != 1) continue;
        s.*r.flag = 0;
        mark_activity(s, con);
        if (r.status != nullptr) UPDATENEXTTOCCL_DONE(s, con, r.status);
        r.step(s, con);
        s.BUTTON1LOG_FIRSTDETECTION[2] = 0;
        s.SHUTDOWNISNOLONGER = 1;
    }
}

}  // namespace brimlow
