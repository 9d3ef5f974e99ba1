// brimlow: the program, in its own window or in a terminal.
//
//   brimlow [--terminal] [DIRECTORY]
//
// Lists DIRECTORY (default: the directory it was started in). It opens its window where an X
// display can be opened; with --terminal, or where no display opens and standard input is a
// terminal, it draws on the terminal instead. The program's own folder (fonts, Brimlow.ini)
// becomes the current directory at launch, as the console runtime promises.
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "app/config.h"
#include "app/program.h"
#include "console/console.h"
#include "console/system.h"
#include "console/terminal_backend.h"
#include "scan/echo.h"
#if BRIMLOW_HAS_WINDOW
#include "console/clipboard.h"
#include "console/window_backend.h"
#endif

namespace {

int usage(const std::string& why) {
    if (!why.empty()) std::cerr << "brimlow: " << why << "\n";
    std::cerr << "usage: brimlow [--terminal] [DIRECTORY]\n";
    return 2;
}

// Runs the program on `backend` to its end; the status it ends with.
int run(console::Backend& backend) {
    try {
        console::Console con(backend);
        brimlow::State state;
        brimlow::run_program(state, con);
    } catch (const console::ProgramExit& e) {
        // The echo still queued (a walk stopped with Esc while standard output was slow) goes
        // out while standard output takes it; a close of the window ends at once.
        if (!e.window_closed) scan::wait_for_echo();
        std::cout.flush();
        return e.status;
    }
}

int run_in_terminal() {
    console::TerminalOptions options;
    options.least_columns = brimlow::kLeastColumns;
    options.least_rows = brimlow::kLeastListRows + 1;
#if BRIMLOW_HAS_WINDOW
    // Left Shift + F3 reads the X clipboard where a display is reachable (ssh -X, a terminal on
    // a desktop), otherwise the terminal's own.
    auto reader = std::make_shared<console::ClipboardReader>();
    if (reader->connected())
        options.x_clipboard = [reader](const std::function<bool()>& still_waiting) {
            return reader->read(still_waiting);
        };
#endif
    try {
        console::TerminalBackend backend(std::move(options));
        return run(backend);
    } catch (const console::NoTerminal& e) {
        std::cerr << "brimlow: " << e.what() << "\n";
        return 1;
    } catch (const console::ProgramExit& e) {
        return e.status;  // ended while it waited for a terminal large enough
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything is opened: a closed standard descriptor is opened on /dev/null, so the
    // X display connection never becomes standard output and never receives the echo.
    console::open_standard_descriptors();
    [[maybe_unused]] bool terminal = false;  // a build without the window has only the terminal
    std::string directory;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--terminal") {
            terminal = true;
        } else if (arg == "--help" || arg == "-h") {
            usage("");
            return 0;
        } else if (arg == "--") {
            if (i + 2 < argc || (i + 1 < argc && !directory.empty()))
                return usage("more than one directory");
            if (i + 1 < argc) directory = argv[i + 1];
            break;
        } else if (!arg.empty() && arg[0] == '-') {
            return usage("unknown option " + arg);
        } else if (directory.empty()) {
            directory = arg;
        } else {
            return usage("more than one directory");
        }
    }
    if (!directory.empty() && !console::ChangeDir(directory)) {
        std::cerr << "brimlow: cannot enter " << directory << ": " << std::strerror(errno) << "\n";
        return 1;
    }
    console::raise_open_file_limit();
    // A closed standard output (the tree count echoes to it) must never end the program.
    std::signal(SIGPIPE, SIG_IGN);
    console::launch_folders(console::executable_dir(), console::CurrentDir());
#if BRIMLOW_HAS_WINDOW
    if (!terminal) {
        std::unique_ptr<console::WindowBackend> window;
        try {
            window = std::make_unique<console::WindowBackend>();
        } catch (const console::NoDisplay& e) {
            // No window can be opened here: the terminal, where there is one to use.
            if (!isatty(STDIN_FILENO)) {
                std::cerr << "brimlow: " << e.what()
                          << "; brimlow --terminal draws on a terminal instead\n";
                return 1;
            }
        }
        if (window) return run(*window);
    }
#endif
    return run_in_terminal();
}
