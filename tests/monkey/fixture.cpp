#include "tests/monkey/fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>

#include "tests/unit/scan/temp_tree.h"

namespace monkey {

namespace {

void check(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error("fixture: " + what + ": " + std::strerror(errno));
}

void make_file(const std::string& path, const std::string& content, mode_t mode = 0644) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    check(fd >= 0, "create " + path);
    check(write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()),
          "write " + path);
    close(fd);
}

void make_dir(const std::string& path, mode_t mode = 0755) {
    check(mkdir(path.c_str(), mode) == 0, "mkdir " + path);
}

void make_link(const std::string& path, const std::string& target) {
    check(symlink(target.c_str(), path.c_str()) == 0, "symlink " + path);
}

using scan_test::remove_below;

// Records every entry below `path`. The snapshot reads with the rights to read everything:
// root reads the unreadable directories as they are; anyone else opens the ones it owns for
// the time of the reading and puts their mode back, which changes their status-change time, so
// that time is left out for them (both snapshots leave it out alike).
void snapshot_below(const std::string& path, const std::string& relative,
                    std::map<std::string, std::string>& out) {
    struct stat self;
    const bool granted = access(path.c_str(), R_OK | X_OK) != 0 && stat(path.c_str(), &self) == 0 &&
                         self.st_uid == geteuid() &&
                         chmod(path.c_str(), (self.st_mode & 07777) | S_IRWXU) == 0;
    if (granted && out.count(relative)) {
        std::string& what = out[relative];
        const size_t ctime = what.find(" ctime ");
        if (ctime != std::string::npos) what.erase(ctime);
    }
    DIR* d = opendir(path.c_str());
    std::vector<std::string> names;
    while (d != nullptr) {
        dirent* e = readdir(d);
        if (e == nullptr) break;
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    if (d != nullptr) closedir(d);
    else out[relative + "/"] = "cannot be read";
    for (const std::string& name : names) {
        const std::string full = path + "/" + name, rel = relative + "/" + name;
        struct stat st;
        if (lstat(full.c_str(), &st) != 0) {
            out[rel] = "unreadable";
            continue;
        }
        std::string what = "mode " + std::to_string(st.st_mode) + " links " +
                           std::to_string(st.st_nlink);
        if (name != HostileTree::kChurningFile) {
            what += " size " + std::to_string(st.st_size) + " mtime " +
                    std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
        }
        if (S_ISLNK(st.st_mode)) {
            char target[PATH_MAX];
            const ssize_t n = readlink(full.c_str(), target, sizeof target);
            if (n >= 0) what += " -> " + std::string(target, static_cast<size_t>(n));
        }
        if (name != HostileTree::kChurningFile)
            what += " ctime " + std::to_string(st.st_ctim.tv_sec) + "." +
                    std::to_string(st.st_ctim.tv_nsec);
        out[rel] = what;
        if (S_ISDIR(st.st_mode)) snapshot_below(full, rel, out);
    }
    if (granted) chmod(path.c_str(), self.st_mode & 07777);
}

}  // namespace

HostileTree::HostileTree(const std::string& font_dir) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/brimlow-monkey-XXXXXX";
    check(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    char real[PATH_MAX];
    check(realpath(pattern.c_str(), real) != nullptr, "realpath");
    base_ = real;
    chmod(base_.c_str(), 0755);
    root_ = base_ + "/root";
    home_ = base_ + "/home";
    make_dir(home_);
    // The links name their targets by absolute path, whatever folder the monkey runs in.
    char fonts[PATH_MAX];
    const std::string font_path = realpath(font_dir.c_str(), fonts) != nullptr ? fonts : font_dir;
    if (DIR* d = opendir(font_path.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ttf") == 0)
                make_link(home_ + "/" + name, font_path + "/" + name);
        }
        closedir(d);
    }
    build();
}

HostileTree::~HostileTree() {
    stop_churn();
    for (int fd : sockets_) close(fd);
    const int fd = open(base_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd >= 0) remove_below(fd);
    rmdir(base_.c_str());
}

void HostileTree::build() {
    const std::string& r = root_;
    make_dir(r);
    std::mt19937_64 rng(20240305);

    // A directory longer than any screen, of small files of many sizes and types.
    make_dir(r + "/lots");
    static const char* kTypes[] = {".txt", ".mp3", ".jpg", ".c", ".PDF", ".tar.gz", "", ".html"};
    for (int i = 0; i < 300; ++i) {
        const std::string name = std::string("f").append(std::to_string(1000 + i)).append(kTypes[i % 8]);
        make_file(r + "/lots/" + name, std::string(static_cast<size_t>(rng() % 3000), 'a' + i % 26));
    }

    // Special files named like popular file types; they must never be opened for reading.
    make_dir(r + "/media");
    check(mkfifo((r + "/media/song.mp3").c_str(), 0644) == 0, "mkfifo");
    sockets_.push_back(scan_test::bound_socket(r + "/media/movie.avi"));
    // A device node needs root; elsewhere the tree goes without one.
    has_device_ = mknod((r + "/media/photo.jpg").c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0;
    make_file(r + "/media/clip.mp4", std::string(5000, '\x01'));
    make_link(r + "/media/to_fifo.wav", "song.mp3");

    // Binary content for the hex view; a sparse file over 4 GiB with bytes at both ends.
    std::string binary(100000, '\0');
    for (char& c : binary) c = static_cast<char>(rng());
    make_file(r + "/binary.dat", binary);
    {
        const int fd = open((r + "/big.iso").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        check(fd >= 0, "create big.iso");
        const off_t size = (off_t{1} << 32) + 4097;
        check(ftruncate(fd, size) == 0, "truncate big.iso");
        check(pwrite(fd, "BEGIN*.mp3#", 11, 0) == 11, "write big.iso");
        check(pwrite(fd, "THE*END", 7, size - 7) == 7, "write big.iso");
        close(fd);
    }
    make_file(r + "/" + kChurningFile, "starting\n");
    make_file(r + "/noread.bin", "secret", 0);
    make_file(r + "/empty.txt", "");

    // Unreadable directories: no permission at all, and names without search permission.
    make_dir(r + "/locked");
    make_file(r + "/locked/hidden.txt", "x");
    chmod((r + "/locked").c_str(), 0);
    make_dir(r + "/listable");
    make_file(r + "/listable/unreachable.txt", "x");
    chmod((r + "/listable").c_str(), 0444);
    make_dir(r + "/empty");

    // Names: 255 bytes, bytes above 127, a newline, wildcard characters, status-like text.
    make_file(r + "/" + std::string(251, 'n') + ".txt", "long");
    make_dir(r + "/" + std::string(255, 'D'));
    make_file(r + "/" + std::string(255, 'D') + "/" + std::string(250, 'e') + ".html", "deep");
    make_file(r + "/na\xefve\xe9.txt", "latin-1");
    make_file(r + "/\xff\xfe\x80.bin", "\xff\xfe");
    make_file(r + "/caf\xc3\xa9.mp3", "utf-8");
    make_file(r + "/new\nline.txt", "newline");
    make_dir(r + "/dir\nwith newline");
    make_file(r + "/dir\nwith newline/inside.c", "int x;");
    make_file(r + "/star*and#hash.txt", "wild");
    make_file(r + "/----", "dashes");
    make_file(r + "/[Status: DONE].txt", "status");
    make_file(r + "/ leading blank.txt", " ");

    // Links: to ancestors, to itself, absolute, dangling, a loop of two.
    make_link(r + "/up", "..");
    make_link(r + "/self", ".");
    make_link(r + "/root_again", r);
    make_link(r + "/dangling.mp3", "nowhere");
    make_link(r + "/loop1", "loop2");
    make_link(r + "/loop2", "loop1");

    // A lattice: ten directories, each linking to the next two, so many paths lead to each.
    make_dir(r + "/lattice");
    for (int i = 0; i < 10; ++i) {
        const std::string n = r + "/lattice/n" + std::to_string(i);
        make_dir(n);
        make_file(n + "/file" + std::to_string(i) + ".txt", std::string(static_cast<size_t>(i), 'L'));
    }
    for (int i = 0; i < 10; ++i) {
        const std::string n = r + "/lattice/n" + std::to_string(i);
        make_link(n + "/a", "../n" + std::to_string((i + 1) % 10));
        make_link(n + "/b", "../n" + std::to_string((i + 2) % 10));
        make_link(n + "/top", "../..");
    }

    // A deep chain.
    std::string deep = r + "/deep";
    make_dir(deep);
    for (int i = 0; i < 30; ++i) {
        deep += "/level";
        make_dir(deep);
        make_file(deep + "/f" + std::to_string(i), std::to_string(i));
    }

    start_dirs_ = {".", ".", ".", "lots", "media", "lattice", "lattice/n3", "dir\nwith newline",
                   std::string(255, 'D'), "deep/level/level", "empty"};
}

void HostileTree::start_churn() {
    if (churning_.exchange(true)) return;
    const std::string path = root_ + "/" + kChurningFile;
    churn_ = std::thread([this, path] {
        std::mt19937 rng(7);
        const int fd = open(path.c_str(), O_WRONLY);
        if (fd < 0) return;
        const std::string text(4096, 'G');
        while (churning_.load()) {
            // Shrinks to nothing or a little, then grows again by writing past the end.
            const off_t size = static_cast<off_t>(rng() % 300000);
            if (ftruncate(fd, rng() % 4 == 0 ? 0 : size / 2) != 0) break;
            if (pwrite(fd, text.data(), text.size(), size) < 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        close(fd);
    });
}

void HostileTree::stop_churn() {
    if (!churning_.exchange(false)) return;
    if (churn_.joinable()) churn_.join();
}

std::map<std::string, std::string> HostileTree::snapshot() const {
    std::map<std::string, std::string> out;
    snapshot_below(root_, "root", out);
    snapshot_below(home_, "home", out);
    return out;
}

std::string snapshot_difference(const std::map<std::string, std::string>& before,
                                const std::map<std::string, std::string>& after) {
    std::string out;
    for (const auto& [path, what] : before) {
        const auto it = after.find(path);
        if (it == after.end())
            out += "gone: " + path + "\n";
        else if (it->second != what)
            out += "changed: " + path + ": " + what + " => " + it->second + "\n";
    }
    for (const auto& [path, what] : after)
        if (before.count(path) == 0) out += "new: " + path + ": " + what + "\n";
    return out;
}

}  // namespace monkey
