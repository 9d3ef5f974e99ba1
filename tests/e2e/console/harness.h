// End-to-end harness: a private Xvfb, child processes with their standard output read line by
// line, and screen grabs. Everything runs on the display of the Xvfb the suite started
// (DISPLAY is set in this process, so every child inherits it).
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace e2e {

using Clock = std::chrono::steady_clock;

// How long a test waits, at most, for another process to do what it was asked (a line, an
// exit, a picture): generous, for a loaded machine. Waits end as soon as it happens.
inline constexpr int kPatience = 30000;

inline void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Starts argv[0] (searched in PATH) with stdin from /dev/null, stdout to `out_fd` (-1:
// /dev/null) and stderr inherited.
inline pid_t spawn(const std::vector<std::string>& argv, int out_fd) {
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Never outlive the test: an orphan would hold the test's output open.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, 0);
        dup2(out_fd >= 0 ? out_fd : null_fd, 1);
        if (out_fd < 0) dup2(null_fd, 2);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// Runs a command to its end; its output is discarded. Returns the exit status (or -1).
inline int run(const std::vector<std::string>& argv) {
    const pid_t pid = spawn(argv, -1);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// A virtual X server on the first free display of :57 to :69, its screen WIDTHxHEIGHTxDEPTH.
class Xvfb {
  public:
    explicit Xvfb(const std::string& screen = "1280x1024x24") {
        for (int n = 57; n <= 69; ++n) {
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            struct stat st {};
            if (stat(lock.c_str(), &st) == 0) continue;
            // Built piecewise: GCC 12 misreads `":" + std::to_string(n)`, and even assigning ":"
            // here, at -O3 as an overlapping copy (a false -Wrestrict, its bug 105329).
            name_.assign(1, ':');
            name_ += std::to_string(n);
            // -noreset: the server must not reset when our readiness probe disconnects.
            pid_ =
                spawn({"Xvfb", name_, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"}, -1);
            if (wait_ready()) {
                setenv("DISPLAY", name_.c_str(), 1);
                return;
            }
            stop();
        }
        throw std::runtime_error("no free display for Xvfb in :57-:69");
    }
    ~Xvfb() { stop(); }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    const std::string& name() const { return name_; }

  private:
    bool wait_ready() {
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < end) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {  // lost the display to someone else
                pid_ = -1;
                return false;
            }
            // Another test may have taken the same display an instant earlier: the lock file
            // names the server that owns it.
            if (lock_owner() == pid_) {
                if (Display* d = XOpenDisplay(name_.c_str())) {
                    XCloseDisplay(d);
                    return true;
                }
            }
            sleep_ms(50);
        }
        return false;
    }
    pid_t lock_owner() const {
        FILE* f = std::fopen(("/tmp/.X" + name_.substr(1) + "-lock").c_str(), "r");
        if (!f) return -1;
        long pid = -1;
        if (std::fscanf(f, "%ld", &pid) != 1) pid = -1;
        std::fclose(f);
        return static_cast<pid_t>(pid);
    }
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    std::string name_;
    pid_t pid_ = -1;
};

// A child process whose standard output is collected as lines.
class Child {
  public:
    explicit Child(const std::vector<std::string>& argv) {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
        pid_ = spawn(argv, fds[1]);
        close(fds[1]);
        fd_ = fds[0];
        fcntl(fd_, F_SETFL, O_NONBLOCK);
    }
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        if (fd_ >= 0) close(fd_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    const std::vector<std::string>& lines() { return lines_; }
    pid_t pid() const { return pid_; }
    size_t mark() {
        read_available(0);
        return lines_.size();
    }

    // Index (from `from` on) of the first line that satisfies `match`, waiting up to
    // `timeout_ms`; -1 when none came.
    long wait_for(const std::function<bool(const std::string&)>& match, size_t from = 0,
                  int timeout_ms = kPatience) {
        const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
        size_t i = from;
        for (;;) {
            for (; i < lines_.size(); ++i)
                if (match(lines_[i])) return static_cast<long>(i);
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            if (left.count() <= 0 || !read_available(static_cast<int>(left.count()))) return -1;
        }
    }
    long wait_line(const std::string& line, size_t from = 0, int timeout_ms = kPatience) {
        return wait_for([&](const std::string& l) { return l == line; }, from, timeout_ms);
    }

    // Lines from `from` on that start with `prefix` + " ".
    std::vector<std::string> with_prefix(const std::string& prefix, size_t from = 0) {
        read_available(0);
        std::vector<std::string> out;
        for (size_t i = from; i < lines_.size(); ++i)
            if (lines_[i].rfind(prefix + " ", 0) == 0) out.push_back(lines_[i]);
        return out;
    }

    // The exit status once the process ended within `timeout_ms`, else -1.
    int wait_exit(int timeout_ms = kPatience) {
        const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
        while (Clock::now() < end) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                read_available(0);
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            read_available(20);
        }
        return -1;
    }

  private:
    // Reads what is there, waiting up to `timeout_ms` for something; false at end of file or
    // when nothing came.
    bool read_available(int timeout_ms) {
        if (fd_ < 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0) return false;
        char buffer[65536];
        bool any = false;
        for (;;) {
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0) {
                if (n == 0 && !any) {  // end of file
                    close(fd_);
                    fd_ = -1;
                }
                return any;
            }
            any = true;
            // Only the new bytes are searched for line ends: a line of many megabytes comes in
            // many reads.
            size_t start = 0, search = partial_.size();
            partial_.append(buffer, static_cast<size_t>(n));
            for (size_t nl; (nl = partial_.find('\n', search)) != std::string::npos;
                 start = search = nl + 1)
                lines_.push_back(partial_.substr(start, nl - start));
            partial_.erase(0, start);
        }
    }

    pid_t pid_ = -1;
    int fd_ = -1;
    std::string partial_;
    std::vector<std::string> lines_;
};

// A rectangle of the root window, as 0x00RRGGBB pixels row by row.
struct Grab {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// Xlib's default error handler ends the process; a failed request here should fail a test.
inline int ignore_x_error(Display*, XErrorEvent*) {
    return 0;
}

inline Grab grab_root(int x, int y, int width, int height) {
    Grab g;
    XSetErrorHandler(ignore_x_error);
    Display* d = XOpenDisplay(nullptr);
    if (!d) return g;
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image) {
        g.width = width;
        g.height = height;
        g.pixels.resize(size_t(width) * height);
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col)
                g.pixels[size_t(row) * width + col] =
                    static_cast<uint32_t>(XGetPixel(image, col, row)) & 0xFFFFFF;
        XDestroyImage(image);
    }
    XCloseDisplay(d);
    return g;
}

// The window's top-left corner on the root window.
inline bool window_origin(unsigned long window, int& x, int& y) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    Window child = 0;
    const bool ok = XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    XCloseDisplay(d);
    return ok;
}

// Gives `selection` ("clipboard" or "primary") the text, as `target`, through xclip, and
// waits until xclip owns it (xclip takes it from a background process): "" then, else what
// went wrong.
inline std::string xclip_selection(const std::string& selection, const std::string& text,
                                   const std::string& target = "UTF8_STRING") {
    // A file of this process's own: tests run side by side share the temporary folder.
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("brimlow-clip-" + std::to_string(getpid()) + ".txt"))
                                 .string();
    std::ofstream(file, std::ios::binary) << text;
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return "no display";
    const Atom atom = XInternAtom(d, selection == "primary" ? "PRIMARY" : "CLIPBOARD", False);
    const Window before = XGetSelectionOwner(d, atom);
    std::string failed;
    if (run({"xclip", "-selection", selection, "-t", target, "-i", file}) != 0) {
        failed = "xclip failed";
    } else {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        Window owner = before;
        while ((owner = XGetSelectionOwner(d, atom)) == before && Clock::now() < deadline)
            sleep_ms(10);
        if (owner == before) failed = "xclip did not take the " + selection + " selection";
    }
    XCloseDisplay(d);
    std::remove(file.c_str());  // xclip read it whole before it took the selection
    return failed;
}

// An owner of CLIPBOARD (and PRIMARY, when asked) on a connection and a thread of its own
// that takes its time: it answers a request for UTF8_STRING with `text` `delay` after it came,
// and not before release() when made held. Requests are counted as they come, so a test
// knows the reader is waiting without timing it.
class SlowOwner {
  public:
    SlowOwner(const std::string& text, std::chrono::milliseconds delay, bool held,
              bool primary_too = false)
        : text_(text), delay_(delay), held_(held) {
        // A late answer may go to a window the reader has given up on and destroyed.
        XSetErrorHandler(ignore_x_error);
        d_ = XOpenDisplay(nullptr);
        if (d_ == nullptr) return;
        window_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
        utf8_ = XInternAtom(d_, "UTF8_STRING", False);
        XSetSelectionOwner(d_, XInternAtom(d_, "CLIPBOARD", False), window_, CurrentTime);
        if (primary_too) XSetSelectionOwner(d_, XA_PRIMARY, window_, CurrentTime);
        XSync(d_, False);
        thread_ = std::thread([this] { serve(); });
    }
    ~SlowOwner() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (d_ != nullptr) XCloseDisplay(d_);
    }
    bool up() const { return d_ != nullptr; }
    int answered() const { return answered_; }
    void release() { held_ = false; }
    // Whether a request came within `ms` (the reader is waiting for this owner).
    bool requested_within(int ms) const {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        while (requests_ == 0 && Clock::now() < deadline) sleep_ms(10);
        return requests_ > 0;
    }

  private:
    void serve() {
        std::vector<std::pair<XSelectionRequestEvent, Clock::time_point>> waiting;
        while (!stop_) {
            while (XPending(d_) > 0) {
                XEvent e;
                XNextEvent(d_, &e);
                if (e.type != SelectionRequest) continue;
                ++requests_;
                waiting.emplace_back(e.xselectionrequest, Clock::now() + delay_);
            }
            for (auto it = waiting.begin(); it != waiting.end();) {
                if (held_ || Clock::now() < it->second) {
                    ++it;
                    continue;
                }
                answer(it->first);
                it = waiting.erase(it);
            }
            pollfd p{ConnectionNumber(d_), POLLIN, 0};
            poll(&p, 1, 10);
        }
    }
    // Counted before it is sent: a test that got the text reads the count after it.
    void answer(const XSelectionRequestEvent& r) {
        ++answered_;
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.requestor = r.requestor;
        reply.selection = r.selection;
        reply.target = r.target;
        reply.time = r.time;
        reply.property = None;
        if (r.target == utf8_) {
            XChangeProperty(d_, r.requestor, r.property, utf8_, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text_.data()),
                            static_cast<int>(text_.size()));
            reply.property = r.property;
        }
        XSendEvent(d_, r.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
        XFlush(d_);
    }

    const std::string text_;
    const std::chrono::milliseconds delay_;
    std::atomic<bool> held_;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0}, answered_{0};
    Display* d_ = nullptr;
    Window window_ = 0;
    Atom utf8_ = None;
    std::thread thread_;
};

}  // namespace e2e
