// A private Xvfb for the benchmarks that open a real window.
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

// Starts Xvfb with one screen of `geometry` ("3072x1664x24") on the first free display of
// :57-:69, waits until it accepts connections and sets DISPLAY to it. Returns its process id,
// or 0 when none started. The server is sent SIGTERM when this process ends.
inline pid_t start_xvfb(const char* geometry) {
    for (int n = 57; n <= 69; ++n) {
        const std::string number = std::to_string(n);
        std::string name = ":";
        name += number;
        std::string lock = "/tmp/.X";
        lock += number;
        lock += "-lock";
        std::string socket = "/tmp/.X11-unix/X";
        socket += number;
        struct stat st {};
        if (stat(lock.c_str(), &st) == 0) continue;
        const pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (!std::freopen("/dev/null", "w", stderr)) _exit(127);
            execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", geometry, "-nolisten", "tcp",
                   "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 100; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) break;
            // Ours only if the lock file names our server (another may have won the display).
            long owner = -1;
            if (FILE* f = std::fopen(lock.c_str(), "r")) {
                if (std::fscanf(f, "%ld", &owner) != 1) owner = -1;
                std::fclose(f);
            }
            if (owner == pid && stat(socket.c_str(), &st) == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                setenv("DISPLAY", name.c_str(), 1);
                return pid;
            }
        }
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    return 0;
}

inline void stop_xvfb(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

}  // namespace bench
