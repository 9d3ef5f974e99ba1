// brimlow: the program in its own window. Takes no arguments; lists the directory it was
// started in. The program's own folder (fonts, Brimlow.ini) becomes the current directory at
// launch, as the console runtime promises.
#include <csignal>
#include <iostream>

#include "app/program.h"
#include "console/console.h"
#include "console/system.h"
#include "console/window_backend.h"
#include "scan/echo.h"

int main() {
    // Before anything is opened: a closed standard descriptor is opened on /dev/null, so the
    // X display connection never becomes standard output and never receives the echo.
    console::open_standard_descriptors();
    console::raise_open_file_limit();
    // A closed standard output (the tree count echoes to it) must never end the program.
    std::signal(SIGPIPE, SIG_IGN);
    console::launch_folders(console::executable_dir(), console::CurrentDir());
    try {
        console::WindowBackend backend;
        console::Console con(backend);
        brimlow::State state;
        brimlow::run_program(state, con);
    } catch (const console::ProgramExit& e) {
        // The echo still queued (a walk stopped with Esc while standard output was slow) goes
        // out while standard output takes it; a close of the window ends at once.
        if (!e.window_closed) scan::wait_for_echo();
        std::cout.flush();
        return e.status;
    } catch (const console::NoDisplay& e) {
        // No window can be opened here: say why and end with a failure status.
        std::cerr << "brimlow: " << e.what() << "\n";
        return 1;
    }
}
