// Random scripts for brimlow-headless, reproducible from a seed, weighted towards the
// program's own triggers. A script is a list of steps (one gesture each: a double tap, a chord,
// an input panel with its pattern, a drag, an idle stretch, ...); the runner checks the
// program after every step.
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
