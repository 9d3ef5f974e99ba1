// Small trees made on disk at test time, in a fresh temporary folder that is removed again
// (whatever its depth or permissions).
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "scan/echo.h"
#include "scan/reference.h"
#include "scan/scan.h"

namespace scan_test {

inline std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

inline void check(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Removes everything below the open directory `fd`, descending by descriptor so that paths
// longer than the system's limit and unreadable directories go too.
inline void remove_below(int fd) {
    DIR* d = fdopendir(fd);
    if (d == nullptr) {
        close(fd);
        return;
    }
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    for (const std::string& name : names) {
        struct stat st;
        if (fstatat(dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            // Unreadable and read-only directories are opened up first. One that cannot be
            // (not ours) is left as it is, unless this is root, which needs no rights.
            if (fchmodat(dirfd(d), name.c_str(), 0700, 0) != 0 && geteuid() != 0) continue;
            const int child = openat(dirfd(d), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            if (child >= 0) remove_below(child);
            unlinkat(dirfd(d), name.c_str(), AT_REMOVEDIR);
        } else {
            unlinkat(dirfd(d), name.c_str(), 0);
        }
    }
    closedir(d);
}

// A Unix socket bound to the path `where` (so a socket file stands there); its descriptor,
// which the caller keeps open as long as the socket should stay.
inline int bound_socket(const std::string& where) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (where.size() >= sizeof address.sun_path)
        throw std::runtime_error("socket path too long: " + where);
    std::memcpy(address.sun_path, where.c_str(), where.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    check(fd >= 0, "socket");
    check(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "bind " + where);
    return fd;
}

// Seconds since 1970 of a local date and time (in the zone TZ names at the call).
inline int64_t local_time(int year, int month, int day, int hour, int minute, int second) {
    struct tm tm = {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&tm));
}

// The first 24 characters of the system's own time stamp of `seconds`, the reference that
// the scans' stamps must match byte for byte.
inline std::string ctime_stamp(int64_t seconds) {
    const time_t t = static_cast<time_t>(seconds);
    char text[64];
    check(ctime_r(&t, text) != nullptr, "ctime_r");
    return std::string(text, 24);
}

// Sets the local time zone (TZ) for a scope and puts the old setting back afterwards.
class Zone {
  public:
    explicit Zone(const char* tz) {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~Zone() {
        if (had_) {
            setenv("TZ", old_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    Zone(const Zone&) = delete;
    Zone& operator=(const Zone&) = delete;

  private:
    bool had_ = false;
    std::string old_;
};

class TempTree {
  public:
    // A new folder in TMPDIR (or /tmp), or in `parent`.
    explicit TempTree(const std::string& parent = "") {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = (!parent.empty() ? parent : base && *base ? base : "/tmp") +
                              std::string("/brimlow-scan-XXXXXX");
        check(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
        char real[PATH_MAX];
        check(realpath(pattern.c_str(), real) != nullptr, "realpath");
        root_ = real;
    }
    ~TempTree() {
        for (int fd : sockets_) close(fd);
        const int fd = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (fd >= 0) remove_below(fd);
        rmdir(root_.c_str());
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& root() const { return root_; }
    std::string path(const std::string& relative) const {
        return relative.empty() ? root_ : root_ + "/" + relative;
    }

    void dir(const std::string& relative) {
        check(mkdir(path(relative).c_str(), 0755) == 0, "mkdir " + relative);
    }
    // A file of `size` bytes (sparse), optionally with a modification time.
    void file(const std::string& relative, int64_t size = 0, int64_t mtime = -1) {
        const int fd = open(path(relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        check(fd >= 0, "create " + relative);
        check(ftruncate(fd, size) == 0, "truncate " + relative);
        close(fd);
        if (mtime >= 0) set_mtime(relative, mtime);
    }
    void set_mtime(const std::string& relative, int64_t mtime) {
        struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
        check(utimensat(AT_FDCWD, path(relative).c_str(), times, AT_SYMLINK_NOFOLLOW) == 0,
              "utimensat " + relative);
    }
    void link(const std::string& relative, const std::string& target) {
        check(symlink(target.c_str(), path(relative).c_str()) == 0, "symlink " + relative);
    }
    void fifo(const std::string& relative) {
        check(mkfifo(path(relative).c_str(), 0644) == 0, "mkfifo " + relative);
    }
    // A listening Unix socket bound to the path; the descriptor stays open with the tree.
    void socket(const std::string& relative) { sockets_.push_back(bound_socket(path(relative))); }
    // A character device node like /dev/null; false where the system does not allow it.
    bool device(const std::string& relative) {
        return mknod(path(relative).c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0;
    }

    struct stat status(const std::string& relative) const {
        struct stat st;
        check(stat(path(relative).c_str(), &st) == 0, "stat " + relative);
        return st;
    }

    // Names of a directory in the order its stream gives them, "." and ".." included.
    std::vector<std::string> stream_order(const std::string& relative) const {
        std::vector<std::string> names;
        DIR* d = opendir(path(relative).c_str());
        check(d != nullptr, "opendir " + relative);
        while (dirent* e = readdir(d)) names.push_back(e->d_name);
        closedir(d);
        return names;
    }

  private:
    std::string root_;
    std::vector<int> sockets_;
};

// A memory block standing in for the program's pool: the capacity asked for, plus guard
// bytes behind it that must stay untouched.
class Pool {
  public:
    static constexpr size_t kGuard = 64;
    static constexpr char kGuardByte = '\x5a';

    explicit Pool(int64_t capacity)
        : bytes_(static_cast<size_t>(capacity) + kGuard, '\x7f'), capacity_(capacity) {
        std::memset(bytes_.data() + capacity, kGuardByte, kGuard);
    }
    char* data() { return bytes_.data(); }
    int64_t capacity() const { return capacity_; }
    bool guard_intact() const {
        for (size_t i = 0; i < kGuard; ++i)
            if (bytes_[static_cast<size_t>(capacity_) + i] != kGuardByte) return false;
        return true;
    }
    // The NUL-terminated lines in the first `used` bytes, each without its NUL.
    std::vector<std::string> lines(int64_t used) const {
        std::vector<std::string> out;
        size_t start = 0;
        for (size_t i = 0; i < static_cast<size_t>(used); ++i) {
            if (bytes_[i] == '\0') {
                out.emplace_back(bytes_.data() + start, i - start);
                start = i + 1;
            }
        }
        return out;
    }

  private:
    std::vector<char> bytes_;
    int64_t capacity_;
};

}  // namespace scan_test

namespace scan_test {

// What a counting walk did: its counters and what it wrote to standard output.
struct Count {
    int32_t result = 0;
    int64_t entries = 0, fld = 0, fls = 0;
    std::string out;
    std::vector<std::string> lines() const {
        std::vector<std::string> v;
        size_t start = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            if (out[i] == '\n') {
                v.push_back(out.substr(start, i - start));
                start = i + 1;
            }
        }
        return v;
    }
};

// What `run` wrote to standard output (descriptor 1), read back from a temporary file.
template <class Run>
std::string capture_stdout(Run&& run) {
    std::fflush(stdout);
    FILE* capture = std::tmpfile();
    check(capture != nullptr, "tmpfile");
    const int saved = dup(STDOUT_FILENO);
    dup2(fileno(capture), STDOUT_FILENO);
    run();
    // What a stopped walk's echo left queued goes out too, before standard output is put back.
    scan::wait_for_echo(60);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::rewind(capture);
    std::string out;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, capture)) > 0) out.append(buffer, n);
    std::fclose(capture);
    return out;
}

// Runs `work` in a forked child, which may change its user, its root or its namespaces
// without any of it staying with this process, and returns the text `work` returned; none
// when the child did not end with status 0 (an exception `work` let out ends it so).
template <class Work>
std::optional<std::string> text_from_child(Work&& work) {
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const std::string out = work();
        for (size_t at = 0; at < out.size();) {
            const ssize_t n = write(fds[1], out.data() + at, out.size() - at);
            if (n <= 0) _exit(4);
            at += static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string in;
    char buffer[4096];
    ssize_t n;
    while (child > 0 && (n = read(fds[0], buffer, sizeof buffer)) > 0)
        in.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return std::nullopt;
    return in;
}

// Runs the counting walk with standard output captured.
inline Count count_walk(const std::string& path) {
    Count c;
    c.out = capture_stdout(
        [&] { c.result = treedumpMORE(path.c_str(), 0, 0, c.entries, c.fld, c.fls); });
    return c;
}

// What a storing walk did.
struct Stored {
    int32_t result = 0;
    int64_t entries = 0, used = 0;
    std::vector<std::string> lines;  // without their NULs
    bool guard_intact = false;
};

using StoringWalkFn = int32_t (*)(const char*, int32_t, int32_t, int64_t&, char*, int64_t,
                                  int64_t&);

inline Stored store_walk(StoringWalkFn walk, const std::string& path, int64_t capacity = 1 << 22) {
    Stored s;
    Pool pool(capacity);
    s.result = walk(path.c_str(), 0, 0, s.entries, pool.data(), pool.capacity(), s.used);
    s.lines = pool.lines(s.used);
    s.guard_intact = pool.guard_intact();
    return s;
}

}  // namespace scan_test
