// What the benchmarks share for timing their work and the standard tools beside it.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

extern char** environ;

namespace bench {

// Seconds on the monotonic clock.
inline double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Best wall time of `runs` calls of `work`, each after an untimed `prepare`.
inline double best_of(int runs, const std::function<void()>& prepare,
                      const std::function<void()>& work) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        prepare();
        const double t0 = now();
        work();
        best = std::min(best, now() - t0);
    }
    return best;
}
inline double best_of(int runs, const std::function<void()>& work) {
    return best_of(
        runs, [] {}, work);
}

// Runs a command with /bin/sh and waits for it; its wait status.
inline int shell(const std::string& command) {
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        std::perror("posix_spawn");
        std::exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// `text` as one word for the shell.
inline std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Whether `tool` is on the PATH.
inline bool installed(const char* tool) {
    return shell(std::string("command -v ") + tool + " > /dev/null 2>&1") == 0;
}

// Empties the page cache (and the kernel's caches of directory entries and inodes); false where
// that is refused (it needs root).
inline bool drop_caches() {
    sync();
    std::ofstream drop("/proc/sys/vm/drop_caches");
    drop << "3\n";
    drop.flush();
    return static_cast<bool>(drop);
}

// This process's resident memory now, in bytes.
inline int64_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    int64_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

}  // namespace bench
