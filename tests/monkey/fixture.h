// The monkey's hostile tree, made at test time in a fresh temporary folder: links to ancestors
// and a lattice of links, a FIFO, a socket and a device node named like popular file types,
// unreadable directories, 255-byte names, names with bytes above 127 and a newline, an empty
// directory, a sparse file over 4 GiB, and a file that a thread of this process truncates and
// grows while scripts run. Beside it, the program's home folder (fonts linked from the build).
#pragma once

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace monkey {

class HostileTree {
public:
    // `font_dir`: the folder whose *.ttf files the home folder links to.
    explicit HostileTree(const std::string& font_dir);
    ~HostileTree();
    HostileTree(const HostileTree&) = delete;
    HostileTree& operator=(const HostileTree&) = delete;

    const std::string& base() const { return base_; }  // holds root/, home/ and work files
    const std::string& root() const { return root_; }  // the tree
    const std::string& home() const { return home_; }  // the program's folder
    // Directories (relative to root, "." for root) that a script may start in.
    const std::vector<std::string>& start_dirs() const { return start_dirs_; }
    // The name of the file that changes under the program's feet.
    static constexpr const char* kChurningFile = "grow.log";
    bool has_device() const { return has_device_; }

    // Starts and stops the thread that truncates and grows the churning file.
    void start_churn();
    void stop_churn();

    // Everything below root and home, the inside of unreadable directories included: type, mode,
    // size, times and link targets of each entry (the churning file by name only). Two
    // snapshots differ when anything was written.
    std::map<std::string, std::string> snapshot() const;

private:
    void build();

    std::string base_, root_, home_;
    std::vector<std::string> start_dirs_;
    std::vector<int> sockets_;
    bool has_device_ = false;
    std::atomic<bool> churning_{false};
    std::thread churn_;
};

// What differs between two snapshots, one line per entry (empty: nothing).
std::string snapshot_difference(const std::map<std::string, std::string>& before,
                                const std::map<std::string, std::string>& after);

}  // namespace monkey
