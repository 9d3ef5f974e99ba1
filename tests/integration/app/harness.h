// Runs brimlow-headless on a fixture: a fresh home folder (fonts linked from the build, an
// optional Brimlow.ini) and a start directory made at test time, a script, a fixed clock.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace brimlow::testing {

namespace fs = std::filesystem;

// One dumped frame: its rows as UTF-8 text.
using Frame = std::vector<std::string>;

struct HeadlessResult {
    int status = -1;
    std::string out;     // what the script dumped
    std::string stdout;  // what the program printed
    // Every dumped (or traced) frame of a screen of `rows` rows, in order.
    std::vector<Frame> frames(size_t rows = 49) const;
    std::vector<std::string> lines() const;  // the dump output line by line
};

struct RunOptions {
    // The driver runs without the capabilities that override permissions (dropped from the
    // bounding set, as the monkey drops them), so root meets unreadable files and
    // directories as anyone does.
    bool without_override = false;
    // Called at every line "pause" of the script with the driver's process id, while the
    // driver is held there: the program does not run again before it returns, so it can
    // change the tree under the program's feet or look at the process.
    std::function<void(pid_t)> at_pause;
    // The driver's --watchdog (0: none): a hang is ended after this many wall seconds without
    // a frame or a sleep, and the run reports an abort instead of waiting for ever.
    double watchdog = 0;
    // The driver's standard output: this descriptor (-1: a file, read into
    // HeadlessResult::stdout). With close_standard, descriptors 0, 1 and 2 are all closed.
    int standard_output = -1;
    bool close_standard = false;
    // Called in the driver's process just before it starts the driver (after the standard
    // descriptors are set): to set a hard limit of open files, say. Async-signal-safe calls only.
    std::function<void()> before_start;
};

class Fixture {
public:
    Fixture();
    ~Fixture();
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    const fs::path& home() const { return home_; }
    const fs::path& start() const { return start_; }
    // Writes Brimlow.ini in the home folder.
    void config(const std::string& text);
    // A file under the start directory with `size` bytes and the given modification time.
    void file(const std::string& relative, size_t size, time_t mtime = 0);
    void dir(const std::string& relative);
    // Starts the program in another directory than the fixture's own.
    void start_in(const fs::path& dir) { start_ = dir; }
    HeadlessResult run(const std::string& script,
                       const std::string& clock = "2024-03-05 10:00:00") const;
    HeadlessResult run(const std::string& script, const RunOptions& options,
                       const std::string& clock = "2024-03-05 10:00:00") const;

private:
    fs::path root_, home_, start_;
};

// Whether a run with `without_override` meets permissions as anyone does: a program it starts
// cannot read a directory of mode 311. False where the capabilities cannot be dropped (a
// container without the right to drop them); tests of unreadable directories skip there.
bool permissions_hold_without_override();

// A directory made below `base` whose canonical path is exactly `length` bytes long, of
// nested folders of at most 200-byte names. Entries inside it are best made relative to it
// (mkdirat, openat): their paths may pass what a path can name.
fs::path directory_of_length(const fs::path& base, size_t length);

// ---- what the tests' scripts share ----

// Taps Down `row` times: from the top, the cursor line moves to 0-based row `row`.
std::string down_to(int row);
// The filter's panel opened, its kept text cleared, `pattern` typed, the panel closed, then
// time for the filter to finish.
std::string filter(const std::string& pattern);
// A left click at a cell, then a pause long enough that the next click is no double click.
std::string click(int column, int row);
// A directory list of `files` files ("f1000", "f1001", ...), "." and ".." and the five
// trailer lines, on the screen that `config` (Brimlow.ini) sets.
void list_of(Fixture& fx, int files, const std::string& config = "\n100\n48\n");
// The 0-based row at which the program lists `name` after `script` (the pointer then moved
// off the tool ribbon, where start-up puts it), on a screen of `rows` rows with the status
// row; -1 when it is not on the page. Directory order is the directory stream's, the same in
// every run.
int row_of(const Fixture& fx, const std::string& name, const std::string& script = "wait 1\n",
           size_t rows = 49);

// The `state` lines a run wrote, and one item of such a line (quoted values as written, still
// C-escaped; "<none>" when missing).
std::vector<std::string> state_lines(const HeadlessResult& r);
std::string item(const std::string& state_line, const std::string& key);

// What a process holds open: the targets of its descriptors, and its threads' ids.
std::vector<std::string> open_files_of(pid_t pid);
std::vector<std::string> threads_of(pid_t pid);

// The start directory as the program shows it (with a trailing "/").
std::string shown_path(const fs::path& dir);
// The position part of a status row ("Offset: 000%; Line: 01]").
std::string position_of(const std::string& status_row);
// A row without its trailing blanks.
std::string trimmed(const std::string& row);

}  // namespace brimlow::testing
