// The count behind the popular file types statistics: for each of the 40 patterns of
// POPULARFORMATS, how many lines of the tree list have a path that matches it (whole path,
// ASCII case ignored) and the total length of those files in bytes. Never draws.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "scan/progress.h"
#include "state/state.h"

namespace scan {
class Workers;
}

namespace brimlow {

struct PopularFormatCount {
    int64_t files = 0;  // matching lines
    int64_t bytes = 0;  // their lengths summed
};

using PopularFormatCounts = std::array<PopularFormatCount, 40>;

// The patterns start-up puts into POPULARFORMATS.
inline constexpr std::array<const char*, 40> kPopularFormats = {
    "*.MOBI", "*.EPUB", "*.PDF", "*.DOC", "*.DJVU", "*.RTF", "*.PS",  "*.HTM", "*.HTML", "*.TXT",
    "*.JSON", "*.XML",  "*.CHM", "*.PNG", "*.JPG",  "*.GIF", "*.TAR", "*.ZIP", "*.RAR",  "*.7Z",
    "*.BZ2",  "*.GZ",   "*.XZ",  "*.ASM", "*.H",    "*.C",   "*.CPP", "*.DLL", "*.OBJ",  "*.LIB",
    "*.EXE",  "*.BAT",  "*.SH",  "*.MP3", "*.MP4",  "*.MKV", "*.AVI", "*.WAV", "*.FLAC", "*.ISO"};

// The path of a tree line in the all-files layout of the file walk (size and class, time,
// two blanks, the path from column 52, a final NUL), without its NUL; the empty view for any
// other line (a directories-only line, " Empty List", a line too short or of another shape).
std::string_view all_files_path(std::string_view line);

// Counts POPULARFORMATS over the tree list: lines 1 .. FILECOUNT_TREE of FILEARRAY_TREE in
// the tree modes (TREEDUMPPOOLFLAG or TREEDUMPPOOL_DIRONLYFLAG set). In the hex view the list
// is the file's hex lines, which are never counted. Lines not in the all-files layout are
// skipped, so a directories-only list counts nothing.
//
// A file's length comes from its status (following links, as the walk did), read relative to
// its directory (scan::FileLengths, one per thread): a directory opened once serves every
// following line in it. No file is ever opened, so FIFOs and devices cannot block the count.
// A regular file counts its length; a matching entry that is not a regular file, or that
// vanished since the walk, counts with length 0. Reads POPULARFORMATS, the tree list and the mode flags; writes nothing.
//
// Blocks of lines are counted on the calling thread and on `workers` (by default the helpers
// of this process) at once, each with sums of its own, added up at the end: the result does
// not depend on the number of threads.
//
// `progress` is told the lines counted, block after block in the list's order (so the counts
// it is told do not depend on the helpers), and looked at while this thread waits for a
// helper's block. When it stops the count, the helpers stop after their block and the counts
// returned are partial: the caller shows none of them.
PopularFormatCounts count_popular_formats(const State& s,
                                          scan::Progress& progress = scan::unwatched());
PopularFormatCounts count_popular_formats(const State& s, scan::Workers& workers,
                                          scan::Progress& progress = scan::unwatched());

}  // namespace brimlow
