/*
 * Runs the headless program as a child process on a script and turns what it leaves behind into
 * values that tests can compare. A Fixture makes a temporary root with a home and a start folder,
 * which are filled before run() and removed with the object. One run() goes through the shell; the
 * other forks by itself, so that it can change the child before the exec and act while the script
 * is paused. Both return exit status, dump and printed text, which frames(), state_lines() and the
 * small parsers cut up. Runs of one fixture reuse the same file names, so they must follow one
 * another.
 */
#include "harness.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/unit/scan/temp_tree.h"

namespace brimlow::testing {

namespace {

// A file that cannot be opened reads as an empty string, so a child that died before writing its
// dump gives an empty result, not an exception.
std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// With BRIMLOW_CAPTURE_DIR set, every run keeps its script, dumps, printed text and exit status
// in that folder (<test>-<n>.script, .out, .stdout, .status), so that two builds' runs of the
// same tests can be compared byte for byte. The fixtures' folders are then named after the
// test instead of the process (five digits, as a process id has here), so the paths the program
// shows are the same in both builds' runs; two tests may then share a name, so run them one at
// a time.
const char* capture_dir() {
    // A variable set to the empty string counts as unset.
    const char* dir = std::getenv("BRIMLOW_CAPTURE_DIR");
    return dir != nullptr && *dir != '\0' ? dir : nullptr;
}

std::string test_name() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Outside a running test there is no current test info, hence "none".
    std::string name =
        info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "none";
    // Parameterized tests have slashes in their names, which would be taken for folders in the
    // capture paths.
    for (char& c : name)
        if (c == '/') c = '_';
    return name;
}

std::string fixture_tag() {
    if (capture_dir() == nullptr) return std::to_string(getpid());
    uint32_t hash = 2166136261u;  // FNV-1a
    for (const char c : test_name()) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    char digits[16];
    // Padded with zeros: a remainder of 42 becomes "00042", so captured paths have the same length
    // for every test.
    std::snprintf(digits, sizeof digits, "%05u", hash % 100000u);
    return digits;
}

void keep_run(const std::string& script, const HeadlessResult& r) {
    const char* dir = capture_dir();
    if (dir == nullptr) return;
    static std::map<std::string, int> runs;
    const std::string name = test_name();
    // The count is kept per test name for the life of the process: the first run of a test ends in
    // -0, the next in -1. The capture folder must exist already, as it is not created here.
    const fs::path base = fs::path(dir) / (name + "-" + std::to_string(runs[name]++));
    std::ofstream(base.string() + ".script", std::ios::binary) << script;
    std::ofstream(base.string() + ".out", std::ios::binary) << r.out;
    std::ofstream(base.string() + ".stdout", std::ios::binary) << r.stdout;
    std::ofstream(base.string() + ".status", std::ios::binary) << r.status << "\n";
}

// In a child about to exec a program: without the capabilities that override permissions.
void drop_override() {
    // The bounding set limits what an exec can grant, so a child of root loses these capabilities
    // at its exec and not yet here.
    prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
    prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
}

}  // namespace

Fixture::Fixture() {
    static std::atomic<int> counter{0};
    // The counter gives several fixtures in one process roots of their own.
    root_ = fs::temp_directory_path() /
            ("brimlow-it-" + fixture_tag() + "-" + std::to_string(counter++));
    // A root of the same name can be left from an earlier process, above all with the fixed names
    // of capture mode; its files would mix with the new ones.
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
    // By descriptor, so paths past the system's limit and unreadable directories go too.
    const int fd = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd >= 0) scan_test::remove_below(fd);
    // rmdir takes only an empty directory, so the root goes last.
    rmdir(root_.c_str());
}

void Fixture::config(const std::string& text) {
    std::ofstream(home_ / "Brimlow.ini", std::ios::binary) << text;
}

void Fixture::dir(const std::string& relative) { fs::create_directories(start_ / relative); }

// Missing parent folders are made on the way. An mtime of 0 leaves the time of writing; any other
// value sets both access and modification time.
void Fixture::file(const std::string& relative, size_t size, time_t mtime) {
    const fs::path p = start_ / relative;
    fs::create_directories(p.parent_path());
    // The temporary stream closes at the end of this statement. The time must be set after that,
    // since a later flush would change it again.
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
    // The paths stand between single quotes for the shell, so none of them may contain one.
    const std::string command = std::string("'") + BRIMLOW_HEADLESS + "' --home '" +
                                home_.string() + "' --start '" + start_.string() +
                                "' --clock '" + clock + "' --out '" + out.string() + "' '" +
                                script_path.string() + "' > '" + printed.string() + "'";
    const int raw = std::system(command.c_str());
    HeadlessResult r;
    // -1 stands for anything but a normal exit. If a shell stays between and the program dies of a
    // signal, the shell itself exits normally with 128 plus the signal number.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = read_all(out);
    r.stdout = read_all(printed);
    keep_run(script, r);
    return r;
}

namespace {

// Reads a FIFO to its end once a writer has opened, written and closed it; false when the
// child ended without opening it.
bool drain(const fs::path& fifo, pid_t child) {
    // Without O_NONBLOCK the open would wait for a writer, for ever if the child has already
    // ended.
    const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    bool opened = false, done = false;
    char buf[65536];
    while (!done) {
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 20);
        // Before any writer has come, read() returns 0 just as it does at the end, so a 0 counts
        // only once data has been seen. The 20 ms limit of the poll lets the loop notice a child
        // that ended.
        if (p.revents & POLLIN) opened = true;
        if (opened) {
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n == 0) done = true;
        } else {
            siginfo_t info{};
            // waitid also returns 0 while the child still runs; si_pid then stays 0, which is why
            // it is compared.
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
        // The inner block closes the script file before the fork, so the child finds it complete.
        std::ofstream s(script_path, std::ios::binary);
        std::istringstream in(script);
        for (std::string line; std::getline(in, line);) {
            if (line != "pause") {
                s << line << "\n";
                continue;
            }
            for (int i = 0; i < 2; ++i) {
                // Numbered through the whole script: the first pause gets pause-0 and pause-1, the
                // second pause-2 and pause-3. One left by an earlier run is removed, or mkfifo
                // would fail.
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
    // The pointers lead into the strings of args, which must not change from here to the exec.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (options.without_override) drop_override();
        const int fd = open(printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // With a standard_output of the caller's, the file for the printed text is still created
        // but stays empty, and so does the result's stdout.
        dup2(options.standard_output >= 0 ? options.standard_output : fd, 1);
        // If descriptor 1 was free, open may have returned 1 itself; closing it would then lose
        // the output.
        if (fd > 1) close(fd);
        if (options.close_standard)
            for (int standard = 0; standard <= 2; ++standard) close(standard);
        // Runs last, so it finds the descriptors as the program will get them and can still change
        // them.
        if (options.before_start) options.before_start();
        execv(argv[0], argv.data());
        // _exit skips the exit handlers and stream buffers copied from the test process; 127 is
        // the shell's status for a command not found.
        _exit(127);
    }
    for (size_t i = 0; i + 1 < fifos.size(); i += 2) {
        // False means that the child ended before this pause. The remaining FIFOs are given up,
        // and waitpid collects the status that drain() left in place.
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
    keep_run(script, r);
    return r;
}

// True when a child without the override capabilities is refused the listing of a directory its
// owner may not read. The probe runs once per process and its answer is kept.
bool permissions_hold_without_override() {
    static const bool hold = [] {
        const fs::path dir =
            fs::temp_directory_path() / ("brimlow-it-permissions-" + std::to_string(getpid()));
        fs::create_directories(dir);
        // 0311 lets the owner write and enter but not read, so ls succeeds only if something
        // overrides the permissions.
        chmod(dir.c_str(), 0311);
        const pid_t child = fork();
        if (child == 0) {
            drop_override();
            const int null_fd = open("/dev/null", O_WRONLY);
            dup2(null_fd, 1);
            dup2(null_fd, 2);
            execl("/bin/ls", "ls", dir.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int raw = 0;
        waitpid(child, &raw, 0);
        chmod(dir.c_str(), 0755);
        fs::remove(dir);
        // ls fails on a directory it may not read (status 2); 127: no ls to ask.
        return WIFEXITED(raw) && WEXITSTATUS(raw) != 0 && WEXITSTATUS(raw) != 127;
    }();
    return hold;
}

fs::path directory_of_length(const fs::path& base, size_t length) {
    fs::path dir = fs::canonical(base);
    while (dir.string().size() < length) {
        const size_t left = length - dir.string().size() - 1;  // less the "/"
        // 255 bytes is the usual limit of one name. Taking 200 leaves at least 55 for the next, so
        // the split never ends in an empty name. From 100 to 600: names of 200, 200 and 97 give
        // 301, 502 and 600. A base already long enough is returned as it is.
        const size_t name = left > 255 ? 200 : left;
        dir /= std::string(name, 'd');
        fs::create_directory(dir);
    }
    return dir;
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
    // The marker closes a frame, so the frame is the `rows` lines before it: with 49 rows and the
    // marker at index 49, indices 0 to 48. A marker with fewer lines before it is skipped.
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
    // Esc comes first because the panel offers its last text again; without it the pattern would
    // be typed into the old one. An empty pattern thus leaves the field empty.
    return "tap /\nwait 0.1\ntap Esc\n" + (pattern.empty() ? "" : "type " + pattern + "\n") +
           "tap /\nwait 1.5\n";
}

std::string click(int column, int row) {
    std::ostringstream s;
    s << "mouse " << column << " " << row << "\npress 1\nwait 0.05\nrelease 1\nwait 0.4\n";
    return s.str();
}

// Numbers start at 1000, so up to 9,000 names have four digits and sort by name as by number.
void list_of(Fixture& fx, int files, const std::string& config) {
    fx.config(config);
    // "f" is appended to, not `"f" + std::to_string(...)`: GCC 12's false -Wrestrict at -O3.
    for (int i = 0; i < files; ++i) fx.file(std::string("f").append(std::to_string(1000 + i)), 1);
}

int row_of(const Fixture& fx, const std::string& name, const std::string& script, size_t rows) {
    // Only the last dump is searched, so the script may hold dumps of its own.
    const std::vector<Frame> f = fx.run(script + "mouse 1 1\nwait 0.1\ndump\n").frames(rows);
    if (f.empty()) return -1;
    // The last row is left out. The name must be all that follows the first 58 bytes of a row, so
    // "a" is not found in the row of "ab"; the size check keeps substr within the row.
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
    // The blank in front keeps a key from matching the tail of a longer one. Blank and "=" are the
    // 2 added below to reach the value.
    const size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return "<none>";
    const size_t from = at + key.size() + 2;
    if (line[from] == '"') {
        // A backslash takes the next character with it, so an escaped quote does not end the
        // value. The escapes are returned undecoded.
        size_t end = from + 1;
        while (end < line.size() && line[end] != '"') end += line[end] == '\\' ? 2 : 1;
        return line.substr(from + 1, end - from - 1);
    }
    // For the last item find gives npos, and the huge count makes substr run to the end of the
    // line.
    return line.substr(from, line.find(' ', from) - from);
}

// The directory must exist, and symbolic links in its path are resolved.
std::string shown_path(const fs::path& dir) { return fs::canonical(dir).string() + "/"; }

std::string position_of(const std::string& status_row) {
    const size_t at = status_row.find("Offset:");
    return at == std::string::npos ? "" : trimmed(status_row.substr(at));
}

// Only blanks at the end go; leading ones stay, as in " Empty List".
std::string trimmed(const std::string& row) {
    const size_t end = row.find_last_not_of(' ');
    return end == std::string::npos ? "" : row.substr(0, end + 1);
}

std::vector<std::string> open_files_of(pid_t pid) {
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        // A descriptor closed between the listing and this read gives an empty entry instead of an
        // exception.
        std::error_code ec;
        files.push_back(fs::read_symlink(e.path(), ec).string());
    }
    return files;
}

std::vector<std::string> threads_of(pid_t pid) {
    std::vector<std::string> ids;
    // The process must still be there, running or not yet reaped, or the iterator throws.
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task"))
        ids.push_back(e.path().filename().string());
    return ids;
}

}  // namespace brimlow::testing
