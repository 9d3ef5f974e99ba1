// Runs one monkey script through brimlow-headless on the hostile tree and checks the program
// after every step:
//   - it neither crashes nor trips a sanitizer (exit status, signals, standard error);
//   - it never goes longer than the bound (wall time) without presenting a frame or sleeping:
//     the driver's watchdog aborts it, and its longest stretch is read from every `state`;
//   - the last row of every frame is the status row, starting with "[Status: " (once start-up
//     has put up the main title);
//   - the window title has the start-up form or the main form;
//   - at the end of each pass (a `state` taken at Limit): the view state is consistent
//     (CURRENTLINE = FILE_FRAME_Y + CRY - 1, CRY within the list rows, CURRENTLINE within the
//     list), the frame has the program's size, and the inverse line, where shown, lies on the
//     cursor's row and on a list line (a row with text);
//   - the program ends only after the script sent a quit gesture or chord, showing
//     "Terminating..." on the status row unless a right-button drag could have ended it (that
//     gesture shows no message), with status 0;
//   - nothing in the hostile tree or the home folder changed (the churning file apart).
#pragma once

#include <cstdint>
#include <string>

#include "tests/monkey/fixture.h"
#include "tests/monkey/generator.h"

namespace monkey {

struct RunnerOptions {
    std::string headless;         // the brimlow-headless binary
    double stretch_bound = 10.0;  // wall seconds without a frame or a sleep
    double script_timeout = 900;  // wall seconds for a whole script
    bool drop_permission_override = true;
};

struct Outcome {
    std::string fault;   // empty: the script passed; else a short kind ("sanitizer", ...)
    std::string detail;  // what was seen
    int step = -1;       // the step after which the fault was seen (-1: at the end)
    int steps_checked = 0;
    int64_t passes = 0, frames = 0;
    double longest_stretch = 0;
    double wall_seconds = 0;
    bool ended_by_program = false;
    std::string last_status_row;  // of the frame the program ended on
    std::string driver_stderr;
};

Outcome run_script(HostileTree& tree, const Script& script, const RunnerOptions& options);

// For a signal handler: ends the script running now (its child process group) and makes
// interrupted() true, so the caller can stop and clean up.
void interrupt_scripts();
bool interrupted();

// Which ways of ending the program the lines of steps 0..last contain: a quit chord (Alt or
// Ctrl with Q or X held together) or a left button press (a hold of 4 s, a quit button) end
// it with "Terminating..." shown; a right-button drag across 3/4 of the columns ends it
// without a message.
constexpr int kQuitWithMessage = 1, kQuitSilently = 2;
int quit_gestures(const Script& script, int last);

}  // namespace monkey
