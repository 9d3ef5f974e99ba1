// Folders, files and memory: the parts of the console runtime that talk to the operating
// system directly and need no window.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace console {

// ---- the process ----
// Opens each of the standard descriptors 0, 1 and 2 that is closed on /dev/null (or, where that
// cannot be opened, on an end of a pipe whose other end is closed), as daemons and shells do,
// so that nothing the program opens later (the X display connection, a directory) becomes
// standard input, output or error and takes what is meant for them. Call first in main,
// before anything is opened.
void open_standard_descriptors();
// Raises the soft limit of open files to kOpenFiles, or to the hard limit when that is lower;
// a soft limit already higher stays. The walks' helpers keep up to 1,024 directories open
// within what the soft limit leaves them, and a desktop session's usual soft limit of 1,024
// left them about 150: directories they could not keep open the program thread opened and
// read alone, and a start-up in a 3M-entry tree took twice as long. Call at start, in main.
inline constexpr int64_t kOpenFiles = 4096;
void raise_open_file_limit();

// ---- folders ----
// At launch: keeps `start_dir` as StartDir and makes `program_dir` the current directory.
void launch_folders(const std::string& program_dir, const std::string& start_dir);
// The folder of the running executable.
std::string executable_dir();
std::string StartDir();
// The working directory's path; "" when it has none (errno says why: ENAMETOOLONG for a path
// longer than the system names, ENOENT once it was removed).
std::string CurrentDir();
// False when `path` cannot be made the working directory (errno says why).
bool ChangeDir(const std::string& path);
// Whether `path` opens as a directory whose entries can be read; false with errno saying why
// (EACCES for a directory that may be entered but not read, ENOENT, ENOTDIR, ...).
bool DirReadable(const std::string& path);

// The working directory as it was when this was made, to go back to: by a descriptor, so the
// way back holds even when its path no longer leads to it (renamed, or a link changed), and
// even for a directory that may be entered but not read.
class WorkingDirHold {
  public:
    WorkingDirHold();
    ~WorkingDirHold();
    WorkingDirHold(const WorkingDirHold&) = delete;
    WorkingDirHold& operator=(const WorkingDirHold&) = delete;
    // Makes it the working directory again; `path` is the fallback when it could not be held.
    bool go_back(const std::string& path) const;

  private:
    int fd_ = -1;
};

// True for an existing file that is not a directory.
bool FileExists(const std::string& path);

// ---- memory ----
// Reserves `bytes` of address space that costs no resident memory until written. On failure
// prints a message to standard error and throws ProgramExit with status 1.
char* MemNew(int64_t bytes);
// The same reservation without the message and the end: nullptr when it cannot be had (errno
// says why).
char* MemTryNew(int64_t bytes);
void MemFree(char* block, int64_t bytes);
// Gives back the resident memory of a block of MemNew: it costs nothing again until written,
// and reads as zeros.
void MemRelease(char* block, int64_t bytes);

// ---- files ----
// Binary files by number, as the hex view keeps them. OpenBinary opens a regular file read only
// and without blocking (a FIFO or device that took a file's place never hangs the open; it is
// refused), as a number above 2 (never one of the standard streams); 0 when it cannot be
// opened. ReadAt fills buffer[0, count) from `offset`; whatever lies past the end (or cannot
// be read) reads as 0; it returns the bytes really read. FileLength is the length the file's
// status gives now (0 when unknown).
int32_t OpenBinary(const std::string& path);
int64_t FileLength(int32_t file);
int64_t ReadAt(int32_t file, int64_t offset, char* buffer, int64_t count);
void CloseFile(int32_t file);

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
