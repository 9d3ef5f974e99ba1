// Random scripts for brimlow-headless, reproducible from a seed, weighted towards the
// program's own triggers. A script is a list of steps (one gesture each: a double tap, a chord,
// an input panel with its pattern, a drag, an idle stretch, a long command with input at one
// of its items, ...); the runner checks the program after every step. Long commands (a
// toggle's walk or lines, a sort, a filter, Enter's listing and builds, the statistics, and
// start-up's listing and walk) get an `after-work NAME N` line right after their trigger, N
// the first item, a few, some tens or hundreds, or more than the tree holds, now and then a
// slow `workrate` before, and then Esc, Esc twice, another key or a click (which wait in the
// queue), a resize to 30 columns or 1 row, or nothing (the runner's state is then taken in the
// middle of the work). A few runs end with a close of the window: only their last step sends
// it, in the middle of a long command, idle, with an input panel open or the statistics box
// waiting.
//
// In a script file the run's settings come first as "#!" lines (comments to the driver):
//   #! seed N            the seed it came from (information)
//   #! start DIR         the start directory, relative to the hostile tree ("." its root)
//   #! config TEXT       Brimlow.ini, C-escaped (absent: no configuration file)
//   #! clock TEXT        the driver's --clock
//   #! expect FAULT      (regression scripts) the fault it still shows until a mend lands
// and every step begins with a line "# step N".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace monkey {

struct Script {
    uint64_t seed = 0;
    std::string start = ".";
    bool has_config = false;
    std::string config;  // raw bytes of Brimlow.ini
    std::string clock = "2024-03-05 10:00:00";
    std::string expect;  // a fault this script is known to show (empty: none)
    std::vector<std::vector<std::string>> steps;

    std::string text() const;  // the script file
};

struct GeneratorOptions {
    int min_steps = 20, max_steps = 80;
    std::vector<std::string> start_dirs = {"."};
    // The driver's `clipboard` line reads C escapes (\r \n \t \\ \xNN), so clipboards
    // hold NULs and line breaks too.
    bool clipboard_escapes = true;
};

Script generate(uint64_t seed, const GeneratorOptions& options);

// Reads a script file back (settings and steps; lines before the first step form step 0,
// comments heading the file apart).
Script parse(const std::string& text);

// C escapes for the "#! config" line and their reverse.
std::string escape(const std::string& raw);
std::string unescape(const std::string& text);

}  // namespace monkey
