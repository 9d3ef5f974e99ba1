#include "harness.h"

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

std::string shown_path(const fs::path& dir) { return fs::canonical(dir).string() + "/"; }

std::string position_of(const std::string& status_row) {
    const size_t at = status_row.find("Offset:");
    return at == std::string::npos ? "" : trimmed(status_row.substr(at));
}

std::string trimmed(const std::string& row) {
    const size_t end = row.find_last_not_of(' ');
    return end == std::string::npos ? "" : row.substr(0, end + 1);
}

}  // namespace brimlow::testing
