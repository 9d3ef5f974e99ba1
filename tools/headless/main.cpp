// brimlow-headless: runs the whole program (start-up, then the main loop) on the headless back
// end, driven by a script, with a virtual clock.
//
//   brimlow-headless [--home DIR] [--start DIR] [--clock "YYYY-MM-DD hh:mm:ss"] [--out FILE]
//                    [--watchdog SECONDS] [--exit-dump] SCRIPT|-
//
// --home is the program's own folder (Brimlow.ini and the fonts; default: the folder of this
// binary), --start the launch directory (default: the current directory), --clock the local
// time at which the virtual clock starts, --out where dumps go (default: standard output).
// For checkers: --watchdog aborts the process (message on standard error) when the program
// goes that many seconds of wall time without presenting a frame or sleeping; --exit-dump
// dumps the last presented frame before the "exit" line. The `state` script line gets the
// view state from here.
// Writes "exit" when the program ends during the script and exits with the program's status;
// otherwise exits 0 at the end of the script, or 2 for malformed arguments or script lines.
// Standard descriptors that are closed are opened on /dev/null first, as in the program; at the
// end the echo still queued is waited for as the program waits for it (scan::wait_for_echo),
// except after a `close`.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "app/program.h"
#include "console/console.h"
#include "console/headless_backend.h"
#include "console/system.h"
#include "scan/echo.h"

namespace {

int usage(const std::string& why) {
    std::cerr << "brimlow-headless: " << why
              << "\nusage: brimlow-headless [--home DIR] [--start DIR] [--clock \"YYYY-MM-DD "
                 "hh:mm:ss\"] [--out FILE] [--watchdog SECONDS] [--exit-dump] SCRIPT|-\n";
    return 2;
}

bool parse_clock(const std::string& text, console::LocalTime& t) {
    char tail = 0;
    const int n = std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d%c", &t.year, &t.month, &t.day,
                              &t.hour, &t.minute, &t.second, &tail);
    return n == 6 && t.year >= 1970 && t.year <= 9999 && t.month >= 1 && t.month <= 12 &&
           t.day >= 1 && t.day <= 31 && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 &&
           t.minute <= 59 && t.second >= 0 && t.second <= 59;
}

// The view state for the `state` script line.
void print_view_state(const brimlow::State& s, std::ostream& out) {
    out << " path=\"" << console::c_escaped(s.PATHTOENGAGE) << "\" CURRENTLINE=" << s.CURRENTLINE
        << " FILE_FRAME_Y=" << s.FILE_FRAME_Y << " CRY=" << s.CRY << " CRYOLD=" << s.CRYOLD
        << " CRX=" << s.CRX
        << " FILECOUNT=" << s.FILECOUNT << " XDIMCOL=" << s.XDIMCOL << " YDIMROW=" << s.YDIMROW
        << " DIRORTREE_FLAG=" << s.mode.DIRORTREE_FLAG()
        << " TREEDUMPPOOLFLAG=" << s.mode.TREEDUMPPOOLFLAG()
        << " TREEDUMPPOOL_DIRONLYFLAG=" << s.mode.TREEDUMPPOOL_DIRONLYFLAG()
        << " FILTER_APPLY_FLAG=" << s.FILTER_APPLY_FLAG
        << " FILECOUNT_FILTER=" << s.FILECOUNT_FILTER
        << " RIGHTSIDEPANELFLAG=" << s.RIGHTSIDEPANELFLAG
        << " step_request_served=" << s.step_request_served;
}

}  // namespace

int main(int argc, char** argv) {
    // As the program does: no descriptor opened later becomes a standard one.
    console::open_standard_descriptors();
    console::raise_open_file_limit();
    std::string home = console::executable_dir(), start = console::CurrentDir(), out_path,
                script_path;
    console::LocalTime clock{2024, 1, 2, 10, 0, 0, 0};
    double watchdog = 0;
    bool exit_dump = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        std::string clock_text;
        if (arg == "--home") {
            if (!value(home)) return usage("--home needs a folder");
        } else if (arg == "--start") {
            if (!value(start)) return usage("--start needs a folder");
        } else if (arg == "--out") {
            if (!value(out_path)) return usage("--out needs a file");
        } else if (arg == "--watchdog") {
            std::string seconds;
            char* end = nullptr;
            if (!value(seconds) || (watchdog = std::strtod(seconds.c_str(), &end)) <= 0 ||
                *end != '\0' || watchdog > 1e6)
                return usage("--watchdog needs a number of seconds");
        } else if (arg == "--exit-dump") {
            exit_dump = true;
        } else if (arg == "--clock") {
            if (!value(clock_text) || !parse_clock(clock_text, clock))
                return usage("--clock needs \"YYYY-MM-DD hh:mm:ss\"");
        } else if (script_path.empty() && (arg == "-" || arg[0] != '-')) {
            script_path = arg;
        } else {
            return usage("unexpected argument " + arg);
        }
    }
    if (script_path.empty()) return usage("no script");

    std::string text;
    if (script_path == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), {});
    } else {
        std::ifstream in(script_path, std::ios::binary);
        if (!in) return usage("cannot read " + script_path);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    console::Script script;
    try {
        script = console::parse_script(text);
    } catch (const console::ScriptError& e) {
        std::cerr << "brimlow-headless: " << script_path << ": " << e.what() << "\n";
        return 2;
    }

    std::ofstream out_file;
    if (!out_path.empty()) {
        out_file.open(out_path, std::ios::binary);
        if (!out_file) return usage("cannot write " + out_path);
    }
    std::ostream& out = out_path.empty() ? std::cout : out_file;

    // Both folders are resolved from the directory the driver was started in.
    const std::string invoked = console::CurrentDir();
    if (!console::ChangeDir(home)) return usage("cannot enter " + home);
    home = console::CurrentDir();
    if (!console::ChangeDir(invoked) || !console::ChangeDir(start))
        return usage("cannot enter " + start);
    start = console::CurrentDir();
    console::launch_folders(home, start);

    console::HeadlessBackend backend(std::move(script), out, clock);
    console::Console con(backend);
    brimlow::State state;
    backend.set_state_printer([&state](std::ostream& o) { print_view_state(state, o); });
    if (watchdog > 0) backend.set_watchdog(watchdog);
    try {
        brimlow::run_program(state, con);
    } catch (const console::ProgramExit& e) {
        // As the program does: the echo still queued goes out first, unless the window closed.
        if (!e.window_closed) scan::wait_for_echo();
        std::cout.flush();
        if (exit_dump) backend.dump_last_frame();
        out << "exit\n";
        out.flush();
        return e.status;
    } catch (const console::ScriptEnded&) {
        scan::wait_for_echo();
    }
    std::cout.flush();
    return 0;
}
