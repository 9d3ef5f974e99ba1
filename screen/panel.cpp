/*
 * Opens and closes a side panel by moving the list's right edge, XDIMCOL, and then redrawing. The
 * panel's columns and the list's width both derive from XDIMCOL, so it has to change before
 * anything is drawn. One table of button places serves the whole box and the redraw of a single
 * button, which keeps the two aligned.
 */
#include "screen/panel.h"

#include <algorithm>

#include "screen/boxes.h"
#include "screen/list_window.h"

namespace brimlow {

namespace {

constexpr int64_t kCaptionFg = 7, kStatusFg = 9, kStatusBg = 0;

// The cells of a shown panel: top 1, left XDIMCOL + 1, bottom YDIMROW + 1.
int64_t panel_left(const Screen& s) {
    // Holds only once XDIMCOL has been reduced: a list of 120 columns shrinks to 75, and the panel
    // covers 76 to 120.
    return s.XDIMCOL + 1;
}
int64_t panel_right(const Screen& s) {
    return s.XDIMCOL + PANEL_COLUMNS;
}

// A label, then the line feed after it (the cursor to column 1 of the next row). Cut at the
// screen's edge, so a label never wraps or scrolls the screen.
void print_label_at(State& s, console::Console& con, int64_t row, int64_t column,
                    const char* label) {
    print_clipped(s, con, row, column, label);
    // On the last screen row there is no row below, so the cursor stays where the label left it.
    if (row < con.screen().rows()) locate_hidden(s, con, row + 1, 1);
}

}  // namespace

// Buttons are three rows high: with top 1, Top covers rows 3 to 5 and PgUp 6 to 8. Quit ends at
// top + 32 and Dn starts at bottom - 9, so the groups stay apart when bottom is at least top + 42.
std::array<PanelButtonPlace, 13> panel_buttons(int64_t top, int64_t bottom) {
    return {{{PanelButton::Top, top + 2, "Top - Ctrl+Home"},
             {PanelButton::PgUp, top + 5, "PgUp"},
             {PanelButton::Up, top + 8, "Up"},
             {PanelButton::F1, top + 12, "F1 - Sort by FileType i.e. Column #1"},
             {PanelButton::F2, top + 15, "F2 - Sort by FileSize i.e. Column #2"},
             {PanelButton::F3, top + 18, "F3 - Sort by FileTime i.e. Column #3"},
             {PanelButton::F4, top + 21, "F4 - Sort by FileName i.e. Column #4"},
             {PanelButton::Enter, top + 24, "Enter - enters the DIRECTORY"},
             {PanelButton::Shift, top + 27, "DoubleTap LShift - toggle mode"},
             {PanelButton::Quit, top + 30, "Alt+X or Alt+Q - quit to the system"},
             {PanelButton::Dn, bottom - 9, "Dn"},
             {PanelButton::PgDn, bottom - 6, "PgDn"},
             {PanelButton::End, bottom - 3, "End - Ctrl+End"}}};
}

std::array<PanelButtonPlace, 13> shown_panel_buttons(const View& s) {
    return panel_buttons(1, s.YDIMROW + 1);
}

void DRAWBOXCAPTION(State& s, console::Console& con, int64_t colour, int64_t top, int64_t left,
                    int64_t bottom, int64_t right, const std::string& caption) {
    DRAWBUTTONHI(s, con, colour, top, left, bottom, right);
    if (!caption.empty()) {
        con.Color(kCaptionFg, colour);
        print_clipped(s, con, top, left + 2, "[ " + caption + " ]");
    }
    // Four groups: first the buttons of a group, then its labels.
    const auto buttons = panel_buttons(top, bottom);
    // Exclusive end indexes into the table: 0 to 2, 3 to 6, 7 to 9 and 10 to 12. They must follow
    // any change in its order or length.
    static constexpr size_t kGroupEnds[] = {3, 7, 10, 13};
    size_t first = 0;
    for (size_t end : kGroupEnds) {
        // Drawing a button blanks its middle row, so its label has to come afterwards.
        for (size_t i = first; i < end; ++i)
            DRAWBUTTONHI(s, con, colour, buttons[i].top_row, left + 2, buttons[i].top_row + 2,
                         right - 2);
        for (size_t i = first; i < end; ++i)
            print_label_at(s, con, buttons[i].top_row + 1, left + 4, buttons[i].label);
        first = end;
    }
    UPDATEWINDOWFRAME(s, con, s.NORMALFRGR, s.NORMALBCKGR);
    con.Display();
}

void draw_panel_button(State& s, console::Console& con, const PanelButtonPlace& place,
                       bool pressed) {
    // With XDIMCOL 75 the button spans columns 78 to 118. Either look erases the label, so
    // print_panel_label has to follow.
    const int64_t top = place.top_row, left = panel_left(s) + 2, right = panel_right(s) - 2;
    if (pressed)
        DRAWBUTTONLO(s, con, PANEL_COLOUR, top, left, top + 2, right);
    else
        DRAWBUTTONHI(s, con, PANEL_COLOUR, top, left, top + 2, right);
}

void print_panel_label(State& s, console::Console& con, const PanelButtonPlace& place) {
    print_label_at(s, con, place.top_row + 1, panel_left(s) + 4, place.label);
}

void serve_panel_request(State& s, console::Console& con) {
    if (s.SHOWRIGHTSIDEPANEL == 1) {
        // Cleared before the width check, so a refused request is not tried again on the next
        // call.
        s.SHOWRIGHTSIDEPANEL = 0;
        // A list of 65 columns leaves exactly 20 and opens; 64 is refused.
        if (s.XDIMCOL - PANEL_COLUMNS < PANEL_MIN_LIST_COLUMNS) return;
        s.RIBBONFLAG = 1;
        s.RIGHTSIDEPANELFLAG = -1;
        s.XDIMCOL -= PANEL_COLUMNS;
        DRAWBOXCAPTION(s, con, PANEL_COLOUR, 1, panel_left(s), s.YDIMROW + 1, panel_right(s),
                       PANEL_CAPTION);
    }
    if (s.SHOWRIGHTSIDEPANEL == -1) {
        s.RIBBONFLAG = 0;
        s.SHOWRIGHTSIDEPANEL = 0;
        s.RIGHTSIDEPANELFLAG = 0;
        // The current panel state is not checked here, so -1 should be requested only while the
        // panel is shown.
        s.XDIMCOL += PANEL_COLUMNS;
        // At the restored width the list covers the panel's cells down to row YDIMROW, but not the
        // status row.
        UPDATEWINDOWFRAME(s, con, s.NORMALFRGR, s.NORMALBCKGR);
        // The status row, which the panel's bottom edge covered: cleared, closed by "]" in
        // the last column, and its status part begun again.
        const std::string statuline = "[Status: DONE;";
        con.Color(kStatusFg, kStatusBg);
        print_clipped(
            s, con, s.YDIMROW + 1, 1,
            std::string(static_cast<size_t>(std::max<int64_t>(s.XDIMCOL - 1, 0)), ' ') + "]");
        // Printed after the clearing, which would otherwise erase it. Unlike opening, closing
        // leaves presenting to the caller.
        print_clipped(s, con, s.YDIMROW + 1, 1, statuline);
    }
}

}  // namespace brimlow
