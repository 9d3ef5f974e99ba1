#include "harness.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <atomic>
#include <fstream>
#include <sstream>

namespace brimlow::testing {

namespace {

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

Fixture::Fixture() {
    static std::atomic<int> counter{0};
    root_ = fs::temp_directory_path() /
            ("brimlow-it-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(root_);
    home_ = root_ / "home";
    start_ = root_ / "start";
    fs::create_directories(home_);
    fs::create_directories(start_);
    for (const auto& entry : fs::directory_iterator(BRIMLOW_BIN_DIR))
        if (entry.path().extension() == ".ttf")
            fs::create_symlink(entry.path(), home_ / entry.path().filename());
}

Fixture::~Fixture() {
    std::error_code ec;
    fs::remove_all(root_, ec);
}

void Fixture::config(const std::string& text) {
    std::ofstream(home_ / "Brimlow.ini", std::ios::binary) << text;
}

void Fixture::dir(const std::string& relative) { fs::create_directories(start_ / relative); }

void Fixture::file(const std::string& relative, size_t size, time_t mtime) {
    const fs::path p = start_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << std::string(size, 'x');
    if (mtime != 0) {
        utimbuf times{mtime, mtime};
        utime(p.c_str(), &times);
    }
}

HeadlessResult Fixture::run(const std::string& script, const std::string& clock) const {
    const fs::path script_path = root_ / "script.txt", out = root_ / "out.txt",
                   printed = root_ / "stdout.txt";
    std::ofstream(script_path, std::ios::binary) << script;
    const std::string command = std::string("'") + BRIMLOW_HEADLESS + "' --home '" +
                                home_.string() + "' --start '" + start_.string() +
                                "' --clock '" + clock + "' --out '" + out.string() + "' '" +
                                script_path.string() + "' > '" + printed.string() + "'";
    const int raw = std::system(command.c_str());
    HeadlessResult r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = read_all(out);
    r.stdout = read_all(printed);
    return r;
}

namespace {

// Reads a FIFO to its end once a writer has opened, written and closed it; false when the
// child ended without opening it.
bool drain(const fs::path& fifo, pid_t child) {
    const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    bool opened = false, done = false;
    char buf[65536];
    while (!done) {
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 20);
        if (p.revents & POLLIN) opened = true;
        if (opened) {
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n == 0) done = true;
        } else {
            siginfo_t info{};
            if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == child)
                break;  // ended (left to be reaped) without reaching the pause
        }
    }
    close(fd);
    return done;
}

}  // namespace

HeadlessResult Fixture::run(const std::string& script, const RunOptions& options,
                            const std::string& clock) const {
    const fs::path script_path = root_ / "script.txt", out = root_ / "out.txt",
                   printed = root_ / "stdout.txt";
    // Each "pause" becomes two screenshots into FIFOs: reading the first to its end lets the
    // driver on to the second, which holds it until this side reads that one too.
    std::vector<fs::path> fifos;
    {
        std::ofstream s(script_path, std::ios::binary);
        std::istringstream in(script);
        for (std::string line; std::getline(in, line);) {
            if (line != "pause") {
                s << line << "\n";
                continue;
            }
            for (int i = 0; i < 2; ++i) {
                fifos.push_back(root_ / ("pause-" + std::to_string(fifos.size())));
                fs::remove(fifos.back());
                mkfifo(fifos.back().c_str(), 0600);
                s << "screenshot " << fifos.back().string() << "\n";
            }
        }
    }
    std::vector<std::string> args = {BRIMLOW_HEADLESS, "--home", home_.string(), "--start",
                                     start_.string(), "--clock", clock, "--out", out.string()};
    if (options.watchdog > 0) {
        args.push_back("--watchdog");
        args.push_back(std::to_string(options.watchdog));
    }
    args.push_back(script_path.string());
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (options.without_override) {
            prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
            prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
        }
        const int fd = open(printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(options.standard_output >= 0 ? options.standard_output : fd, 1);
        if (fd > 1) close(fd);
        if (options.close_standard)
            for (int standard = 0; standard <= 2; ++standard) close(standard);
        execv(argv[0], argv.data());
        _exit(127);
    }
    for (size_t i = 0; i + 1 < fifos.size(); i += 2) {
        if (!drain(fifos[i], child)) break;
        if (options.at_pause) options.at_pause(child);
        if (!drain(fifos[i + 1], child)) break;
    }
    int raw = 0;
    waitpid(child, &raw, 0);
    HeadlessResult r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = read_all(out);
    r.stdout = read_all(printed);
    return r;
}

std::vector<std::string> HeadlessResult::lines() const {
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::vector<Frame> HeadlessResult::frames(size_t rows) const {
    std::vector<Frame> frames;
    const std::vector<std::string> all = lines();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] == "----" && i >= rows) frames.emplace_back(all.begin() + (i - rows), all.begin() + i);
    return frames;
}

std::string down_to(int row) {
    std::string s;
    for (int i = 0; i < row; ++i) s += "tap Down\n";
    return s;
}

std::string filter(const std::string& pattern) {
    return "tap /\nwait 0.1\ntap Esc\n" + (pattern.empty() ? "" : "type " + pattern + "\n") +
           "tap /\nwait 1.5\n";
}

std::string click(int column, int row) {
    std::ostringstream s;
    s << "mouse " << column << " " << row << "\npress 1\nwait 0.05\nrelease 1\nwait 0.4\n";
    return s.str();
}

void list_of(Fixture& fx, int files, const std::string& config) {
    fx.config(config);
    // "f" is appended to, not `"f" + std::to_string(...)`: GCC 12's false -Wrestrict at -O3.
    for (int i = 0; i < files; ++i) fx.file(std::string("f").append(std::to_string(1000 + i)), 1);
}

int row_of(const Fixture& fx, const std::string& name, const std::string& script, size_t rows) {
    const std::vector<Frame> f = fx.run(script + "mouse 1 1\nwait 0.1\ndump\n").frames(rows);
    if (f.empty()) return -1;
    for (size_t i = 0; i + 1 < rows; ++i)
        if (trimmed(f.back()[i]).size() > 58 && trimmed(f.back()[i]).substr(58) == name)
            return static_cast<int>(i);
    return -1;
}

std::vector<std::string> state_lines(const HeadlessResult& r) {
    std::vector<std::string> out;
    for (const std::string& l : r.lines())
        if (l.rfind("state ", 0) == 0) out.push_back(l);
    return out;
}

std::string item(const std::string& line, const std::string& key) {
    const size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return "<none>";
    const size_t from = at + key.size() + 2;
    if (line[from] == '"') {
        size_t end = from + 1;
        while (end < line.size() && line[end] != '"') end += line[end] == '\\' ? 2 : 1;
        return line.substr(from + 1, end - from - 1);
    }
    return line.substr(from, line.find(' ', from) - from);
}

std::string shown_path(const fs::path& dir) { return fs::canonical(dir).string() + "/"; }

std::string position_of(const std::string& status_row) {
    const size_t at = status_row.find("Offset:");
    return at == std::string::npos ? "" : trimmed(status_row.substr(at));
}

std::string trimmed(const std::string& row) {
    const size_t end = row.find_last_not_of(' ');
    return end == std::string::npos ? "" : row.substr(0, end + 1);
}

std::vector<std::string> open_files_of(pid_t pid) {
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        std::error_code ec;
        files.push_back(fs::read_symlink(e.path(), ec).string());
    }
    return files;
}

std::vector<std::string> threads_of(pid_t pid) {
    std::vector<std::string> ids;
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task"))
        ids.push_back(e.path().filename().string());
    return ids;
}

}  // namespace brimlow::testing
