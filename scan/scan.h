// Directory listing and tree walks into a caller's memory block (the path pool): what they
// write and the rules they share. The routines are in parallel.h (on helper threads: the
// program's) and reference.h (on the calling thread alone: the reference of the tests).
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

// A tree line stored in a block: where it starts and how long it is, its NUL included. The
// walks can give each line they store as one, so nobody cuts the block again.
struct LineRef {
    int64_t offset = 0;
    int64_t length = 0;
};

// Entries a walk left out and why, counted rather than lost without a word.
struct LeftOut {
    // Their path, or the line made of it, would pass PATH_BUFFER_BYTES with its NUL.
    int64_t too_long = 0;
    // Directories no descriptor was free to open, even after the walk gave back every one it
    // held and tried their full paths (a hard limit of open files the program cannot raise):
    // no line is made for them, and they are counted nowhere else.
    int64_t no_descriptor = 0;
};

}  // namespace scan
