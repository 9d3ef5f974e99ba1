// The directory listing and the tree walks on the calling thread alone: the reference that the
// walks on helper threads (parallel.h) give byte for byte the same results as. Only tests and
// benchmarks use them, so they live in a library of their own, brimlow_scan_reference, which
// the program does not link. The records, the lines and the rules the walks share are those of
// scan/scan.h.
#pragma once

#include <cstdint>

#include "scan/scan.h"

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
