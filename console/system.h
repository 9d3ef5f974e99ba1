// Folders, files and memory: the parts of the console runtime that talk to the operating
// system directly and need no window.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace console {

// ---- folders ----
// At launch: keeps `start_dir` as StartDir and makes `program_dir` the current directory.
void launch_folders(const std::string& program_dir, const std::string& start_dir);
// The folder of the running executable.
std::string executable_dir();
std::string StartDir();
std::string CurrentDir();
bool ChangeDir(const std::string& path);
// True for an existing file that is not a directory.
bool FileExists(const std::string& path);

// ---- memory ----
// Reserves `bytes` of address space that costs no resident memory until written. On failure
// prints a message to standard error and throws ProgramExit with status 1.
char* MemNew(int64_t bytes);
void MemFree(char* block, int64_t bytes);

// ---- files ----
// A file opened read only for binary reads at an offset; bytes past the end read as 0.
class BinaryFile {
public:
    BinaryFile() = default;
    ~BinaryFile() { close(); }
    BinaryFile(const BinaryFile&) = delete;
    BinaryFile& operator=(const BinaryFile&) = delete;
    bool open(const std::string& path);  // false for a missing file or a directory
    bool is_open() const { return fd_ >= 0; }
    int64_t length() const;
    // Fills buffer[0, count) from `offset`; whatever lies past the end (or cannot be read)
    // reads as 0. Returns the bytes really read.
    int64_t read_at(int64_t offset, char* buffer, int64_t count) const;
    void close();

private:
    int fd_ = -1;
};

// A text file read line by line; a line ends at "\n" and a "\r" before it is dropped.
class LineFile {
public:
    LineFile() = default;
    ~LineFile() { close(); }
    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;
    bool open(const std::string& path);
    // False at the end of the file (line is then empty).
    bool read_line(std::string& line);
    void close();

private:
    std::FILE* file_ = nullptr;
};

}  // namespace console
