// Directory listing and tree walks into a caller's memory block (the path pool).
//
// Plain functions over pointers, lengths and counters: nothing here knows the program's state
// or its console, so the folder can be lifted into another program unchanged.
//
// Two record kinds are written, packed from offset 0 of the block with no header or gaps:
//
//  * Directory record (MINGW_OpenReadCloseDIR), DIR_RECORD_BYTES each, record i (from 1) at
//    (i - 1) * DIR_RECORD_BYTES:
//      [0]       kind: 1 directory, 2 regular file (judged after following links)
//      [1, 9)    size in bytes, int64_t in the machine's byte order
//      [9, 33)   modification time, local, the 24-character system time-stamp layout
//                "Www Mmm dd hh:mm:ss yyyy" (no line break, no terminator)
//      [33, 289) name, NUL-terminated; bytes after the first NUL mean nothing
//
//  * Tree line (treedumpPOOL, treedumpPOOL_DIRonly): a text ending in one NUL byte.
//      file walk:       "000,000,000,004,096 [KB]  2024_03/Mar-05_07:08:09  /full/path" NUL
//                        size (19) blank class (4) 2 blanks time (23) 2 blanks path
//      directory walk:  "/full/path/" NUL
//
// Shared rules of the walks:
//  * Entries come in the order the directory stream gives them; "." and ".." are skipped by
//    the walks (not by the listing). Depth first, a child finished before the next sibling.
//  * Opening as a directory follows symbolic links. Each walk enters a directory (known by
//    device and inode) at most once: met again, through a link, a bind mount or as one of its
//    own ancestors, it is treated as an entry that cannot be opened as a directory. So link
//    cycles and lattices of links end, and a directory reachable by several paths has its
//    content listed once, under the path the walk meets first. The set of entered directories
//    costs memory per directory, not per entry, and lives only as long as its walk.
//  * Full paths are built in a buffer of PATH_BUFFER_BYTES. An entry whose full path (or tree
//    line), NUL included, does not fit gets no line and no count; the walk goes on.
//  * FIFOs, sockets and devices are never opened (a directory open refuses them before any
//    open happens), so nothing blocks on them.
//  * Overflow: a record or line is stored only while it fits with one byte to spare
//    (used + length + 1 < capacity for tree lines, used + 289 < capacity for records). When
//    it does not, `used` is set to 0 and the scan ends at once.
//
// Return values (callers may ignore them): 0 finished, 1 ended by overflow, -1 the starting
// path could not be opened as a directory; the walks on helper threads (parallel.h) also 2,
// stopped by their progress.
#pragma once

#include <cstdint>

namespace scan {

inline constexpr int64_t DIR_RECORD_BYTES = 289;
inline constexpr int64_t DIR_RECORD_KIND = 0;
inline constexpr int64_t DIR_RECORD_SIZE = 1;
inline constexpr int64_t DIR_RECORD_STAMP = 9;
inline constexpr int64_t DIR_RECORD_NAME = 33;
inline constexpr int64_t DIR_RECORD_NAME_BYTES = 256;
inline constexpr int64_t STAMP_BYTES = 24;
inline constexpr int64_t SORTABLE_STAMP_BYTES = 23;
inline constexpr int64_t PATH_BUFFER_BYTES = 4096;
// Bytes of a file-walk tree line before the path: size, class, time and their blanks.
inline constexpr int64_t TREE_LINE_PREFIX_BYTES = 51;

}  // namespace scan

// Lists the directory `path` into `pool`: one directory record per entry ("." and ".."
// included) that is a directory or a regular file after following links; entries of other
// kinds and entries whose status cannot be read are skipped. Sets count and used to 0 first;
// count = records written, used = their bytes (0 after an overflow, count then keeps the
// records written before it). Each entry's status is read relative to the opened directory
// (the callers list their current directory, so this is the same as by bare name).
int32_t MINGW_OpenReadCloseDIR(const char* path, int64_t& count, char* pool, int64_t capacity,
                               int64_t& used);

// Counting walk. Writes "FLDR:" path "/" for every directory entered and "FILE:" path for
// every entry that is not entered, each followed by a line feed, to standard output. Adds to
// entries (entries below `path`), fld (directories, `path` included) and fls (the rest); the
// caller zeroes them. Standard output is fully buffered by the walk and flushed before it
// returns; write errors are ignored and SIGPIPE is held back (blocked for the walk, a
// SIGPIPE the walk raised is taken off before the old mask returns), so a closed standard
// output or a pipe whose reader went away cannot stop or kill the program. Output that stdio
// had buffered before the call is flushed first, so the order of lines is kept. To a terminal
// each path's control bytes and backslashes are escaped (scan/echo.h); to a pipe or a file
// every byte goes out as it is.
int32_t treedumpMORE(const char* path, int32_t, int32_t, int64_t& entries, int64_t& fld,
                     int64_t& fls);

// File walk: one tree line per entry that is not entered as a directory and whose status
// (following links) can be read; directories get no line. Adds 1 to entries per line made,
// the line that overflowed included; adds each stored line's bytes to used.
int32_t treedumpPOOL(const char* path, int32_t, int32_t, int64_t& entries, char* pool,
                     int64_t capacity, int64_t& used);

// Directory walk: one tree line per directory entered, `path` itself first, each before the
// directories below it. Counts as the file walk does.
int32_t treedumpPOOL_DIRonly(const char* path, int32_t, int32_t, int64_t& entries, char* pool,
                             int64_t capacity, int64_t& used);
