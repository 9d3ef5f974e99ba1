/*
 * Wraps the Linux calls for process set-up, folders, memory blocks and files. Failures mostly come
 * back as false, 0, an empty string or nullptr; MemNew throws instead. The start folder is kept in
 * one static string, while the current directory and the descriptor limit belong to the whole
 * process. File numbers up to 2 are refused by the length, read and close functions, which lets 0
 * stand for "no file".
 */
#include "console/system.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>

#include "console/console.h"

namespace console {

namespace {
std::string& start_dir() {
    static std::string dir;
    return dir;
}
}  // namespace

void open_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        // EBADF is the sign of a closed descriptor; one that is open is left alone.
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int keep = open("/dev/null", O_RDWR);  // fd itself: those below it are open by now
        int drop = -1;
        if (keep < 0) {
            // Standard input reads a pipe nobody writes to; standard output and error write
            // into one nobody reads (an error, not a signal: SIGPIPE is ignored or held where
            // the program writes).
            int ends[2];
            if (pipe(ends) != 0) continue;
            keep = fd == 0 ? ends[0] : ends[1];
            drop = fd == 0 ? ends[1] : ends[0];
        }
        if (keep != fd) dup2(keep, fd);  // also closes `drop` when the pipe gave it fd
        // If fd 1 is closed and the pipe gives 1 and 3, keep is 3 and drop is 1. dup2 has by then
        // put the write end on 1, so closing drop would undo the repair.
        if (drop >= 0 && drop != fd) close(drop);
        if (keep != fd) close(keep);
    }
}

void raise_open_file_limit() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    const rlim_t wanted = limit.rlim_max == RLIM_INFINITY
                              ? static_cast<rlim_t>(kOpenFiles)
                              : std::min(limit.rlim_max, static_cast<rlim_t>(kOpenFiles));
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted) return;
    limit.rlim_cur = wanted;
    setrlimit(RLIMIT_NOFILE, &limit);
}

void launch_folders(const std::string& program_dir, const std::string& start) {
    start_dir() = start;
    ChangeDir(program_dir);
}

std::string executable_dir() {
    char buf[PATH_MAX + 1];
    const ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0) return CurrentDir();
    // readlink writes no terminator, so the length must come from n.
    std::string path(buf, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    // For a program directly in the root the part before the slash is empty, hence the separate
    // "/".
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string StartDir() { return start_dir().empty() ? CurrentDir() : start_dir(); }

std::string CurrentDir() {
    std::string buf(PATH_MAX, '\0');
    while (getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE) return "";
        buf.resize(buf.size() * 2);
    }
    // Cuts the string at getcwd's terminator; otherwise it would keep the buffer's trailing zero
    // bytes.
    buf.resize(std::strlen(buf.c_str()));
    return buf;
}

bool ChangeDir(const std::string& path) { return chdir(path.c_str()) == 0; }

bool DirReadable(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    close(fd);
    return true;
}

// O_PATH asks for no read permission on the directory, and fchdir accepts such a descriptor.
WorkingDirHold::WorkingDirHold() : fd_(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)) {}

WorkingDirHold::~WorkingDirHold() {
    if (fd_ >= 0) close(fd_);
}

bool WorkingDirHold::go_back(const std::string& path) const {
    if (fd_ >= 0 && fchdir(fd_) == 0) return true;
    return ChangeDir(path);
}

bool FileExists(const std::string& path) {
    struct stat st;
    // stat follows links, so a dangling link and a link to a directory both give false.
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

char* MemTryNew(int64_t bytes) {
    // Checked before the cast, which would turn a negative size into a huge one. errno is set
    // because no system call has failed here.
    if (bytes <= 0) {
        errno = EINVAL;
        return nullptr;
    }
    void* p = mmap(nullptr, static_cast<size_t>(bytes), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    // The blocks are written from their start, a line after another: in huge pages (where the
    // system has them) a walk takes one page fault per 2 MB instead of one per 4 KB.
    madvise(p, static_cast<size_t>(bytes), MADV_HUGEPAGE);
    return static_cast<char*>(p);
}

char* MemNew(int64_t bytes) {
    char* p = MemTryNew(bytes);
    if (p == nullptr) {
        std::cerr << "Brimlow: cannot reserve " << bytes << " bytes for the path pool: "
                  << (bytes > 0 ? std::strerror(errno) : "size must be positive") << "\n";
        throw ProgramExit{1};
    }
    return p;
}

void MemFree(char* block, int64_t bytes) {
    // bytes must be the size the block was reserved with, since munmap releases just the range it
    // is given.
    if (block) munmap(block, static_cast<size_t>(bytes));
}

void MemRelease(char* block, int64_t bytes) {
    if (block && bytes > 0) madvise(block, static_cast<size_t>(bytes), MADV_DONTNEED);
}

int32_t OpenBinary(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return 0;
    struct stat st;
    // Tests the opened descriptor, not the path, so the answer holds for the very file that will
    // be read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return 0;
    }
    if (fd <= 2) {  // a standard stream was closed: keep the file clear of it
        // Gives the lowest free number from 3 up. Close-on-exec is requested again because a
        // duplicate does not inherit it.
        const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        ::close(fd);
        if (moved < 0) return 0;
        fd = moved;
    }
    return fd;
}

int64_t FileLength(int32_t file) {
    struct stat st;
    if (file <= 2 || fstat(file, &st) != 0) return 0;
    return st.st_size;
}

int64_t ReadAt(int32_t file, int64_t offset, char* buffer, int64_t count) {
    int64_t done = 0;
    // pread may deliver less than asked, so the loop goes on until count is reached, the file ends
    // or an error other than an interruption occurs. A refused file number or negative offset
    // skips the loop, and the whole buffer is zeroed.
    while (file > 2 && offset >= 0 && done < count) {
        const ssize_t n =
            pread(file, buffer + done, static_cast<size_t>(count - done), offset + done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    if (done < count) std::memset(buffer + done, 0, static_cast<size_t>(count - done));
    return done;
}

void CloseFile(int32_t file) {
    if (file > 2) ::close(file);
}

bool LineFile::open(const std::string& path) {
    close();
    // On Linux fopen can open a directory for reading, so it is ruled out first.
    if (!FileExists(path)) return false;
    file_ = std::fopen(path.c_str(), "rb");
    return file_ != nullptr;
}

bool LineFile::read_line(std::string& line) {
    line.clear();
    if (!file_) return false;
    int c;
    // Tells an empty line from the end of the file: "a\n\nb" gives "a", "" and "b" with true, then
    // false.
    bool any = false;
    while ((c = std::fgetc(file_)) != EOF) {
        any = true;
        if (c == '\n') break;
        line += static_cast<char>(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

void LineFile::close() {
    if (file_) std::fclose(file_);
    // Cleared so that a second close, such as the destructor's, does nothing.
    file_ = nullptr;
}

}  // namespace console
