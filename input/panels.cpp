/*
 * Draws a whole panel and then runs its line editor inside the same call. Both public functions
 * pass their colour, the text of their finishing key and their editor to one shared routine, so
 * the panels differ in nothing else. The box and help lines are presented before the editor takes
 * over.
 */
#include "input/panels.h"

#include "input/line_editor.h"
#include "screen/boxes.h"
#include "screen/list_window.h"

namespace brimlow {

namespace {

constexpr const char* kWildcardHelp =
    "Wildcards, allowed: '*' any character(s) or empty; '#' any character and not empty";
constexpr const char* kEditKeysHelp =
    "Edit keys, allowed: Home, Left, Right, End, Backspace, Del, Esc, ";

using Editor = std::string (*)(State&, console::Console&, int64_t, int64_t, int64_t);

// finishing_key is only text for the help line. The key that really ends the input is fixed inside
// editor, so the two have to be changed together.
std::string input_panel(State& s, console::Console& con, int64_t top, int64_t left, int64_t bottom,
                        int64_t right, const std::string& title, int64_t colour,
                        const std::string& finishing_key, Editor editor) {
    draw_panel_box(s, con, colour, top, left, bottom, right, title, top + 3);
    con.Color(7, colour);
    print_clipped(s, con, top + 4, left + 2, kEditKeysHelp + finishing_key + "(released)");
    print_clipped(s, con, top + 5, left + 2, kWildcardHelp);
    con.Display();
    // With left 10 and right 50 the width is 37, so the field covers columns 12 to 48.
    std::string text = editor(s, con, top + 2, left + 2, right - left - 3);
    locate_hidden(s, con, 1, 1);
    return text;
}

}  // namespace

std::string DRAWBOXSHADOW3EXACT(State& s, console::Console& con, int64_t top, int64_t left,
                                int64_t bottom, int64_t right, const std::string& title) {
    return input_panel(s, con, top, left, bottom, right, title, kSearchPanelColour, "`", INPUTLINE);
}

std::string DRAWBOXSHADOW3EXACTSLASH(State& s, console::Console& con, int64_t top, int64_t left,
                                     int64_t bottom, int64_t right, const std::string& title) {
    return input_panel(s, con, top, left, bottom, right, title, kFilterPanelColour, "/",
                       INPUTLINESLASH);
}

}  // namespace brimlow
