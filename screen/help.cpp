/*
 * Assembles the help text and prints it from top to bottom. help_lines joins two constant tables
 * around a credit line that takes its revision and date from the settings, and SHOWF1 sends the
 * result to the console. The list is built anew on each call, so it follows the current settings.
 * SHOWF1 sets neither cursor nor colours, so the caller must have both ready.
 */
#include "screen/help.h"

#include <array>

namespace brimlow {

namespace {

// The program's name in large letters, six lines of 68 characters.
constexpr std::array<const char*, 6> kBanner = {
        " _____    _____    _____   __  __   _         ____   __          __ ",
        "|  __ \\  |  __ \\  |_   _| |  \\/  | | |       / __ \\  \\ \\        / / ",
        "| |__) | | |__) |   | |   | \\  / | | |      | |  | |  \\ \\  /\\  / /  ",
        "|  __ <  |  _  /    | |   | |\\/| | | |      | |  | |   \\ \\/  \\/ /   ",
        "| |__) | | | \\ \\   _| |_  | |  | | | |____  | |__| |    \\  /\\  /    ",
        "|_____/  |_|  \\_\\ |_____| |_|  |_| |______|  \\____/      \\/  \\/     "};

// The array size must equal the number of entries, here and in kBanner. An extra entry does not
// compile, but a missing one leaves a null pointer at the end, which must not reach the
// std::string conversion in help_lines. Adding or removing a line also changes the total of 34
// given in the header. Entries are plain text that drives nothing: section titles start in the
// first column, and the lines under them are indented by four blanks.
constexpr std::array<const char*, 27> kCommands = {
        "Mouse:",
        "    Button 1 - sets the cursor and the inverse line to the chosen position; hold (without moving for 4 seconds) to quit",
        "    Button 2 - [when held] Draws; hold (without moving for 4 seconds) - toggles Directory/TreeFILE mode; it is as Double-LShift but shows also 'stats' in TREE mode",
        "    Button 3 - [when released] - enters the DIRECTORY; Wheel Up/Dn - Up/Dn; Button 2 + Wheel Up/Dn - same as PgUp/PgDn",
        "    Button 2 + dragging (sideways) for at least 3/4 of all columns/cells (within 2 seconds) - same as Alt+X, Alt+Q",
        "    Button 2 + dragging (from top to bottom) for at least 7 lines/cells (within 2 seconds) - same as PgUp",
        "    Button 2 + dragging (from bottom to top) for at least 7 lines/cells (within 2 seconds) - same as PgDn",
        "    Button 2 + dragging (from left to right) for at least 1/4 of all columns/cells (within 2 seconds) - hides RightsidePanel",
        "    Button 2 + dragging (from right to left) for at least 1/4 of all columns/cells (within 2 seconds) - shows RightsidePanel",
        "    Button 1 + Button 1 (within 0.33 seconds) - Double-Left-Click - PgUp",
        "    Button 2 + Button 2 (within 0.33 seconds) - Double-Right-Click - PgDn",
        "Mouse+Keyboard:",
        "    LShift + Button 1/2 - Burst Up/Dn; LCtrl + Button 1/2 - Burst PgUp/PgDn",
        "    LShift + LCtrl + Button 1/2 = LCtrl+Home - going to the top left position / LCtrl+End - going to the bottom left position",
        "Keyboard:",
        "    Double-LShift - toggles Directory/TreeFILE mode; Double-RShift - toggles Directory/TreeDIRECTORY mode; Double-LCtrl or Enter(released) - enters the DIRECTORY",
        "    F1(released), F2(released), F3(released), F4(released) sorts the respective FileType/FileSize/FileModifiedTime/FileName column, F12(released) Torus",
        "    Ctrl+Home/End - going to the top/bottom left position; Up/Dn/PgUp/PgDn; Ins - toggles low/high cursor",
        "    Double-LAlt or Alt+Enter - toggles window/fullscreen mode; Alt+X, Ctrl+X, Alt+Q or Ctrl+Q - quit to the system, without demanding keypress",
        "    LCtrl+RCtrl - Reporting (in status line in red color) the time for PgDn-ing (page-by-page) the entire directory",
        "    LShift+RShift - Reporting (in status line in red color) the time for Down-ing (line-by-line) the entire directory",
        "    Esc - Stops the auto-scrolling started with LCtrl+RCtrl or LShift+RShift; `(released) - Wildcard Case-Insensitive Animated Search, under the INVERSE one, downward",
        "    /(released) - Wildcard Case-Insensitive Filter for currently loaded list",
        "Notes:",
        "    During the auto-scroll, you can still press PgUp, PgDn, Ctrl+Home, Ctrl+End, Esc; Move mouse cursor within 3 most right columns to unhide the ScrollBar/ToolRibbon",
        "    For font, hit '4' 16x32 Cordata, 'T' 2x(8x16) Toshiba, 'F' 8x16 Fujitsu, 'D' 16x16 Fujitsu, 'S' 8x16 Stingray, 'C' 8x16 CompaqThin, 'V' 6x12 DOS-V, '8' 8x8 Toshiba, 'J' 12x24 DOS-V",
        "    Writing (in APPEND mode) each visited DIRECTORY to 'Brimlow.log.txt', located in the invoking (home to the binary) folder"};

}  // namespace

// Returns a vector the caller owns: banner at indexes 0 to 5, credit line at 6, commands from 7 to
// 33.
std::vector<std::string> help_lines(const Settings& s) {
    // The range constructor makes a std::string from each pointer, so later changes to the result
    // leave the constant table alone.
    std::vector<std::string> lines(kBanner.begin(), kBanner.end());
    // The two adjacent literals join into one at compile time, which is why the first ends in a
    // blank. With REVISION "r7" and REVDATE "May" the line ends in "revision r7, May"; if both are
    // empty, the comma still stands.
    lines.push_back("'Brimlow' - Linux/Windows simplistic directory browser, written by the Brimlow "
                    "team, revision " +
                    s.REVISION + ", " + s.REVDATE);
    // Appended last, so the commands follow the credit line in table order.
    lines.insert(lines.end(), kCommands.begin(), kCommands.end());
    return lines;
}

void SHOWF1(const Settings& s, console::Console& con) {
    // The loop keeps the returned vector alive until it ends, so `line` stays valid throughout.
    for (const std::string& line : help_lines(s)) con.Print(line, true);
}

}  // namespace brimlow
