// Runs brimlow-headless on a fixture: a fresh home folder (fonts linked from the build, an
// optional Brimlow.ini) and a start directory made at test time, a script, a fixed clock.
#pragma once

#include <filesystem>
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

private:
    fs::path root_, home_, start_;
};

// The start directory as the program shows it (with a trailing "/").
std::string shown_path(const fs::path& dir);
// The position part of a status row ("Offset: 000%; Line: 01]").
std::string position_of(const std::string& status_row);
// A row without its trailing blanks.
std::string trimmed(const std::string& row);

}  // namespace brimlow::testing
