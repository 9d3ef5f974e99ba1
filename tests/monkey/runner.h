// Runs one monkey script through brimlow-headless on the hostile tree and checks the program
// after every step:
//   - it neither crashes nor trips a sanitizer (exit status, signals, standard error);
//   - it never goes longer than the stretch bound (wall time) without presenting a frame or
//     sleeping: its longest stretch is read from every `state` ("slow-pass"), and the driver's
//     watchdog, set to the larger hang bound, aborts it past that ("hang"); long work's
//     progress frames end a stretch as any frame does;
//   - the last row of every frame is the status row, starting with "[Status: " (once start-up
//     has put up the main title);
//   - the window title has the start-up form or the main form;
//   - at the end of each pass (a `state` taken at Limit; not one taken in the middle of long
//     work, at=work, nor at a frame or another sleep): the view state is consistent
//     (CURRENTLINE = FILE_FRAME_Y + CRY - 1, CRY within the list rows, CURRENTLINE within the
//     list), the frame has the program's size, and exactly one row shows the inverse line: the
//     cursor's row, which shows a line of the list; at the end of a pass in which a step the
//     ribbon or the panel requested moved the view, the row it left (CRYOLD) or none;
//   - a run through its whole script whose steps showed the main title without the tool
//     ribbon (20 of them or more) gets those end-of-pass checks at least once;
//   - the program ends only through a quit gesture or chord the last steps sent, showing
//     "Terminating..." on the status row unless the gesture was a sideways right-button drag
//     (that gesture shows no message), or through a close of the window, with status 0;
//   - after a close of the window (in the middle of a long command or anywhere) the program
//     ends at its next look at input: no state is taken a second of script time after it;
//   - a long command stopped with Esc (a toggle, a sort, a filter of the lists, Enter's
//     listing) leaves the view, its list's counts, the mode flags, the directory and the title
//     as the state before it showed, where nothing else in its step can have moved them;
//   - nothing in the hostile tree or the home folder changed (the churning file apart).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/monkey/fixture.h"
#include "tests/monkey/generator.h"

namespace monkey {

struct RunnerOptions {
    std::string headless;         // the brimlow-headless binary
    double stretch_bound = 10.0;  // wall seconds without a frame or a sleep: "slow-pass"
    double hang_bound = 0;        // the driver's watchdog: "hang" (0: 3 x the stretch bound)
    double script_timeout = 900;  // wall seconds for a whole script
    bool drop_permission_override = true;
};

// Every fault a run can end with, and what it means; `brimlow-monkey kinds` prints them, and
// the self check makes each one happen.
struct FaultKind {
    const char* name;
    const char* meaning;
};
const std::vector<FaultKind>& fault_kinds();

struct Outcome {
    std::string fault;   // empty: the script passed; else a short kind ("sanitizer", ...)
    std::string detail;  // what was seen
    int step = -1;       // the step after which the fault was seen (-1: at the end)
    int steps_checked = 0;
    int64_t passes = 0, frames = 0;
    double longest_stretch = 0;
    double wall_seconds = 0;
    bool ended_by_program = false;
    bool closed = false;  // ended by a close of the window
    int stops = 0;        // steps whose status row newly says a command was stopped with Esc
    std::string last_status_row;  // of the frame the program ended on
    std::string driver_stderr;
};

Outcome run_script(HostileTree& tree, const Script& script, const RunnerOptions& options);

// For a signal handler: ends the script running now (its child process group) and makes
// interrupted() true, so the caller can stop and clean up.
void interrupt_scripts();
bool interrupted();

// What the `state` line at the end of a step says about the screen: its size, the list's
// width and whether the right-side panel is shown (known: a state was read for the step).
struct StepView {
    bool known = false;
    int64_t columns = 0, rows = 0, xdimcol = 0;
    bool panel = false;
    int64_t mouse_pending = 0;  // mouse events the program has not taken yet
    bool at_pass_end = false;   // taken at a pass's end (at=limit), not inside a command
};

// Which ways of ending the program the script may have sent in step `last` or in the second
// before it began (the keys held and the pointer followed from step 0 on, time counted by the
// script's waits):
//   - a quit chord (left or right Alt or Ctrl held with Q or X), and
//   - button 1 held still for more than 4 s (no move to another cell, no left Shift, Ctrl or
//     Alt held while it is down), and
//   - button 1 released over the panel's quit button (rows 31-33, the panel's columns) while
//     the panel may be shown (shown after the step before or after this step, or a right-button
//     release earlier in this step, in the step before, or earlier with its input still
//     queued); a release that waited in the queue counts on the panel any later state shows
// end it with "Terminating..." shown (kQuitWithMessage); a right-button press and release
// within 2 s whose columns lie at least 3/4 of the list's width apart (the narrowest width the
// step's views allow) ends it without a message (kQuitSilently). Mouse input that waited in
// the queue while the program started up, ran a command or showed an input panel is taken a
// pass at a time when the main loop runs again: such a drag counts as quick, in whichever
// later step it is taken, as long as every state in between shows mouse input not taken.
// `views[i]` is step i's view.
constexpr int kQuitWithMessage = 1, kQuitSilently = 2;
int quit_gestures(const Script& script, int last, const std::vector<StepView>& views);

}  // namespace monkey
