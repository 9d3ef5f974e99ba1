// A private Xvfb for the benchmarks that measure the real window: started on the first free
// display of :57-:69 (DISPLAY is set for this process), stopped when the object goes. A
// benchmark given --display uses $DISPLAY instead and starts nothing.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace bench {

class Xvfb {
public:
    // `screen` is the server's screen size, as Xvfb takes it ("3072x1664x24").
    explicit Xvfb(const std::string& screen = "3072x1664x24") {
        for (int n = 57; n <= 69 && pid_ == 0; ++n) try_display(n, screen);
    }
    ~Xvfb() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    bool started() const { return pid_ > 0; }

private:
    void try_display(int n, const std::string& screen) {
        // Built piecewise: GCC 12 misreads `":" + std::to_string(n)` at -O3 as an overlapping
        // copy (a false -Wrestrict, its bug 105329).
        const std::string number = std::to_string(n);
        std::string name(1, ':');
        name += number;
        std::string lock = "/tmp/.X";
        lock += number;
        lock += "-lock";
        struct stat st {};
        if (stat(lock.c_str(), &st) == 0) return;
        const pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (!std::freopen("/dev/null", "w", stderr)) _exit(127);
            execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
                   "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 100; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) return;
            // Ours only if the lock file names our server (another may have won the display).
            long owner = -1;
            if (FILE* f = std::fopen(lock.c_str(), "r")) {
                if (std::fscanf(f, "%ld", &owner) != 1) owner = -1;
                std::fclose(f);
            }
            if (owner == pid && stat(("/tmp/.X11-unix/X" + number).c_str(), &st) == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                setenv("DISPLAY", name.c_str(), 1);
                pid_ = pid;
                return;
            }
        }
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    pid_t pid_ = 0;
};

}  // namespace bench
