// The tree walks and the directory listing on helper threads (scan/workers.h), with results
// byte for byte those of the one-thread routines of scan/reference.h on a tree that does not
// change while it is read: the same pool bytes in the same order, the same counters, the same echo
// lines in the same order, the same overflow point, the same choice of path for a directory
// reachable by several (the one the one-thread pre-order meets first).
//
// Helpers read directories ahead of the calling thread and look up statuses; the calling
// thread alone writes the echo, the counters and the pool, and decides what is entered. It
// returns once the walk has ended and every helper is idle again, with no descriptor left open.
//
// Bounded resources, whatever the tree's shape: at most `ReadAhead::bytes` of entries read
// ahead (besides the pool and one small record per directory met, the walk's set of
// directories), a bounded number of directories held open (from the soft limit of open files),
// no allocation per entry.
//
// On a tree that changes while it is read, the result is one the one-thread walks could also
// give for some order of those changes; no walk crashes, hangs or leaks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "scan/progress.h"
#include "scan/scan.h"

namespace scan {

class Workers;

struct ReadAhead {
    // Bytes of entries read but not yet taken by the calling thread, at most (a single batch
    // may pass it by up to 64 KB).
    size_t bytes = size_t{64} << 20;
    // Directories the helpers may hold open ahead of the calling thread; 0: from the soft limit
    // of open files, leaving room for the program and for the calling thread's own (none below
    // descriptor_reserve).
    int directories = 0;
};

struct TreeCounts {
    int64_t entries = 0, fld = 0, fls = 0;
};

// Progress: the walks tell `progress` the entries they visited (every entry of a directory's
// stream they take, in the walk's order, so the count and the points it is told at do not
// depend on the helpers), and look at it while they wait for a helper. When it stops a walk,
// the walk ends at once as after its last entry and returns 2: its echo, counters and pool
// hold exactly what the whole walk gives up to that entry (the last directory entered has no
// lines yet), and nothing is left open or running.

// Entries left out (scan/scan.h): every walk adds to `*left_out`, when it is given, the
// entries it leaves out, by why: too_long the counting walk for the entries it cannot echo, the
// file walk for those it makes no line for (a path the buffer holds whose line does not fit
// too), the directory walk for the directories it makes no line for (an entry the stream types
// as a directory whose path does not fit, or a directory whose line does not fit); no_descriptor
// every walk for the directories no descriptor could be had for. What is below a directory
// left out is not met, so not counted.

// The soft limit of open files from which helpers open directories ahead of the calling
// thread: room for the program (32), for the calling thread's kMaxOpenLevels levels and for
// `helpers` helpers' directories in registration. Below it helpers open none, and the calling
// thread opens every directory when it gets there. Wherever the calling thread finds no
// descriptor free, it gives back every one it holds and opens by full path.
int descriptor_reserve(int helpers);

// The counting walk (treedumpMORE): adds to `counts`, echoes to standard output.
int32_t count_walk(Workers& workers, const char* path, TreeCounts& counts,
                   const ReadAhead& limits = {}, Progress& progress = unwatched(),
                   LeftOut* left_out = nullptr);

// The file walk (treedumpPOOL) and the directory walk (treedumpPOOL_DIRonly). `lines`, when
// given, receives every line stored in the pool, in the pool's order (none after an overflow,
// as `used` is then 0): what cutting the pool's first `used` bytes after each NUL gives.
int32_t file_walk(Workers& workers, const char* path, int64_t& entries, char* pool,
                  int64_t capacity, int64_t& used, const ReadAhead& limits = {},
                  Progress& progress = unwatched(), LeftOut* left_out = nullptr,
                  std::vector<LineRef>* lines = nullptr);
int32_t directory_walk(Workers& workers, const char* path, int64_t& entries, char* pool,
                       int64_t capacity, int64_t& used, const ReadAhead& limits = {},
                       Progress& progress = unwatched(), LeftOut* left_out = nullptr,
                       std::vector<LineRef>* lines = nullptr);

// The counting walk and the file walk from one read of the tree: the echo and `counts` as the
// counting walk gives them, `entries`, the pool and `used` as the file walk gives them (after
// a pool overflow the count goes on to the end, as the counting walk alone would), and
// `left_out` and `lines` as the file walk gives them. Returns the file walk's result.
int32_t count_and_file_walk(Workers& workers, const char* path, TreeCounts& counts,
                            int64_t& entries, char* pool, int64_t capacity, int64_t& used,
                            const ReadAhead& limits = {}, Progress& progress = unwatched(),
                            LeftOut* left_out = nullptr, std::vector<LineRef>* lines = nullptr);

// The directory listing (MINGW_OpenReadCloseDIR), its status lookups on the helpers. Tells
// `progress` the records written after each batch of the stream; stopped, it returns 2 with
// the records of the batches before.
int32_t list_directory(Workers& workers, const char* path, int64_t& count, char* pool,
                       int64_t capacity, int64_t& used, const ReadAhead& limits = {},
                       Progress& progress = unwatched());

// Why the listing of the directory `path` gave no record, where every directory that can be
// read lists "." and "..": the errno of opening it, or of reading the status of its "." (a
// directory that may be read but not searched, mode 644); ENOENT when both work now.
int unlisted_error(const char* path);

// The listing's record of ".." alone, with the status of the directory `parent` (read by its
// path, links followed; size 0 and the time 0 when it cannot be read): the way up that a
// directory which lists no record still shows. Sets count and used as list_directory does;
// 1 when the pool cannot hold the record.
int32_t list_way_up(const char* parent, int64_t& count, char* pool, int64_t capacity,
                    int64_t& used);

}  // namespace scan
