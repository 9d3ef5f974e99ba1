/*
 * Turns the raw result of a scan into the lists of lines. A directory goes through two steps that
 * share State: build_directory_columns unpacks fixed-size records into parallel columns and
 * counts, then build_directory_lines joins the columns into text and adds a summary, so it has to
 * run second. A tree stays as one block of NUL-ended text, and its list holds only offsets and
 * lengths into that block, which tree_line turns into views. The tree's block must therefore
 * outlive its list.
 */
#include "list/build.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <utility>

#include "list/format.h"
#include "list/line_layout.h"
#include "scan/scan.h"

namespace brimlow {
namespace {

// The records the listing block can hold; guards against an ENTRIES left by a tree walk.
int64_t records_held(const Lists& s) {
    if (s.MHANDLEXMM.data == nullptr || s.MHANDLEXMM.capacity <= 0) return 0;
    // The division drops a partial record at the end of the block.
    return s.MHANDLEXMM.capacity / scan::DIR_RECORD_BYTES;
}

// Text that is no number, or one too large for 64 bits, leaves value untouched and so gives 0.
int64_t parse_size(const std::string& text) {
    int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace

void build_directory_columns(State& s, scan::Progress& progress) {
    // ENTRIES is only trusted up to the block's room: 1,000 entries with room for 200 records
    // reads 200.
    const int64_t records = std::clamp<int64_t>(s.ENTRIES, 0, records_held(s));
    const size_t elements = static_cast<size_t>(std::max<int64_t>(s.ENTRIES, 0)) + 1;
    for (auto* column : {&s.FILETY, &s.FILENA, &s.FILESI, &s.FILESIRAW, &s.FILETM}) {
        // Resizing alone would keep old texts, and a record with neither kind bit would then show
        // the type of an earlier listing. The columns end up longer than the data, so
        // POSIX_FILEDIRCOUNT, not their size, tells how many entries are filled.
        column->clear();
        column->resize(std::max(elements, static_cast<size_t>(records) + 1));
    }
    s.POSIX_DIRCOUNT = 0;
    s.POSIX_FILECOUNT = 0;
    s.POSIX_FILEDIRCOUNT = 0;
    for (int64_t j = 1; j <= records; ++j) {
        const char* record = s.MHANDLEXMM.data + (j - 1) * scan::DIR_RECORD_BYTES;
        const size_t k = static_cast<size_t>(++s.POSIX_FILEDIRCOUNT) - 1;
        const int16_t flags = static_cast<unsigned char>(record[scan::DIR_RECORD_KIND]);
        int64_t size;
        // Copied byte by byte because the field need not be aligned for an int64_t inside the
        // record.
        std::memcpy(&size, record + scan::DIR_RECORD_SIZE, sizeof size);
        const std::string_view stamp(record + scan::DIR_RECORD_STAMP, scan::STAMP_BYTES);
        const char* name = record + scan::DIR_RECORD_NAME;
        // The two bits are tested apart. A record with neither still takes a place in the columns,
        // but with a blank type and in neither count.
        if (flags & 1) {
            ++s.POSIX_DIRCOUNT;
            s.FILETY[k] = kDirectoryType;
        }
        if (flags & 2) {
            ++s.POSIX_FILECOUNT;
            s.FILETY[k] = kFileType;
        }
        // A name that fills its whole field may have no NUL, so the search stops at the field's
        // end.
        s.FILENA[k].assign(name, strnlen(name, scan::DIR_RECORD_NAME_BYTES));
        s.FILESI[k] = ADDCOMMASPADDEDLEN(s, size);
        // Plain digits kept beside the formatted FILESI, because build_directory_lines adds the
        // sizes up from this column.
        s.FILESIRAW[k] = std::to_string(size);
        s.FILETM[k] = SWAPANDREMOVE(stamp);
        // The answer is ignored, so a directory listing is built to its end; in cut_tree_lines
        // false stops the work.
        progress.at(j);
    }
}

void build_directory_lines(State& s, scan::Progress& progress) {
    // Limited by the shortest column, so the loop below cannot index past any of them.
    const int64_t n = std::clamp<int64_t>(
        s.POSIX_FILEDIRCOUNT, 0,
        static_cast<int64_t>(std::min({s.FILETY.size(), s.FILESI.size(), s.FILESIRAW.size(),
                                       s.FILETM.size(), s.FILENA.size()})));
    s.FILECOUNT = s.POSIX_FILEDIRCOUNT + 5;
    s.FILECOUNT_DIR = s.FILECOUNT;
    s.FIELDLINENUM = static_cast<int64_t>(ADDCOMMAS(s.FILECOUNT).size());
    s.FIELDLINENUM_DIR = s.FIELDLINENUM;
    s.FILEARRAY.clear();
    // Five lines follow the entries: an empty one and four of summary. With 3 entries, indexes 0
    // to 2 are entries, 3 stays empty and 4 to 7 hold the summary.
    s.FILEARRAY.resize(static_cast<size_t>(n) + 5);
    s.TOTALSIZE = 0;
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
        s.TOTALSIZE += parse_size(s.FILESIRAW[i]);
        std::string& line = s.FILEARRAY[i];
        line.reserve(s.FILETY[i].size() + s.FILESI[i].size() + s.FILETM[i].size() +
                     s.FILENA[i].size() + 3 * kColumnGap.size());
        line.append(s.FILETY[i]).append(kColumnGap).append(s.FILESI[i]).append(kColumnGap);
        line.append(s.FILETM[i]).append(kColumnGap).append(s.FILENA[i]);
        progress.at(static_cast<int64_t>(i) + 1);
    }
    const size_t t = static_cast<size_t>(n);
    s.FILEARRAY[t + 1] = "Path:        " + s.PATHTOENGAGE;
    s.FILEARRAY[t + 2] = "Directories: " + ADDCOMMASPADDEDLEN(s, s.POSIX_DIRCOUNT);
    s.FILEARRAY[t + 3] = "Files:       " + ADDCOMMASPADDEDLEN(s, s.POSIX_FILECOUNT);
    s.FILEARRAY[t + 4] = "TotalSize:   " + ADDCOMMASPADDEDLEN(s, s.TOTALSIZE);
}

// Returns false when progress asks to stop; the lines cut so far stay in the vector and are
// complete.
bool cut_tree_lines(const Block& block, int64_t used, int64_t expected,
                    std::vector<LineRef>& lines, scan::Progress& progress) {
    const char* data = block.data;
    used = data == nullptr ? 0 : std::clamp<int64_t>(used, 0, block.capacity);
    // expected is only a hint for the reservation. Each line takes at least its NUL byte, so there
    // can be no more lines than used bytes, and a wrong count cannot reserve beyond that.
    if (expected > 0) lines.reserve(static_cast<size_t>(std::min(expected, used)) + 1);
    int64_t start = 0;
    while (start < used) {
        const void* nul = std::memchr(data + start, '\0', static_cast<size_t>(used - start));
        if (nul == nullptr) break;  // a piece without its NUL is no complete line
        const int64_t end = static_cast<const char*>(nul) - data;
        // The length takes in the NUL: the bytes "ab", NUL, "c", NUL give {0, 3} and {3, 2}.
        lines.push_back(LineRef{start, end - start + 1});
        start = end + 1;
        if (!progress.at(static_cast<int64_t>(lines.size()))) return false;
    }
    return true;
}

void set_tree_list(Lists& s, std::vector<LineRef> lines) {
    s.FILEARRAY_TREE = std::move(lines);
    if (s.FILEARRAY_TREE.empty()) s.FILEARRAY_TREE.push_back(LineRef{-1, 0});
    s.FILECOUNT_TREE = static_cast<int64_t>(s.FILEARRAY_TREE.size());
    s.FIELDLINENUM_TREE = static_cast<int64_t>(ADDCOMMAS(s.FILECOUNT_TREE).size());
}

bool take_walk_lines(std::vector<LineRef>& lines, scan::Progress& progress) {
    // Told in runs cut at due(): every count a look is due at is told, as cutting tells it.
    const int64_t all = static_cast<int64_t>(lines.size());
    for (int64_t told = 0; told < all;) {
        // The lower bound told + 1 makes each turn advance even if due() lies behind. With 250
        // lines and looks due at 100, 200 and 300, the counts told are 100, 200 and 250.
        const int64_t next = std::clamp(progress.due(), told + 1, all);
        if (!progress.at(next)) {
            // Stopped: the list keeps the lines told so far, just as a stopped cut_tree_lines
            // would leave it.
            lines.resize(static_cast<size_t>(next));
            return false;
        }
        told = next;
    }
    return true;
}

void build_tree_list(Lists& s, scan::Progress& progress) {
    std::vector<LineRef> lines;
    // The result is not needed: after a stop, the shorter list is still set.
    cut_tree_lines(s.TREEBLOCK, s.TREEBLOCK_USED, s.ENTRIES, lines, progress);
    set_tree_list(s, std::move(lines));
}

void build_tree_list(Lists& s, std::vector<LineRef> walk_lines, scan::Progress& progress) {
    take_walk_lines(walk_lines, progress);
    set_tree_list(s, std::move(walk_lines));
}

std::string pool_full_text(const Lists& s) {
    // The shift turns bytes into whole gigabytes and drops the rest.
    return "The path pool (" + std::to_string(s.POOLTOHOUSEPATHS_MAXSIZE >> 30) +
           " GB) is full; the fourth line of Brimlow.ini sets its size in gigabytes";
}

// Gives one text per kind of loss that happened, with its own singular wording, and an empty
// vector when nothing was left out.
std::vector<std::string> left_out_texts(const Lists& s) {
    std::vector<std::string> texts;
    const scan::LeftOut& left_out = s.tree_left_out;
    if (left_out.too_long > 0) {
        const std::string limit = ADDCOMMAS(scan::PATH_BUFFER_BYTES);
        texts.push_back(left_out.too_long == 1
                            ? "1 entry was left out: its path passes " + limit + " bytes"
                            : ADDCOMMAS(left_out.too_long) +
                                  " entries were left out: their paths pass " + limit + " bytes");
    }
    if (left_out.no_descriptor > 0)
        texts.push_back(
            left_out.no_descriptor == 1
                ? "1 directory was left out: the limit of open files left no descriptor to open it"
                : ADDCOMMAS(left_out.no_descriptor) +
                      " directories were left out: the limit of open files left no descriptor to "
                      "open them");
    return texts;
}

// k counts from 1; a number outside the list gives an empty view. The view points into TREEBLOCK,
// so it must not be used after that block is freed or refilled.
std::string_view tree_line(const Lists& s, int64_t k) {
    if (k < 1 || k > static_cast<int64_t>(s.FILEARRAY_TREE.size())) return {};
    const LineRef& ref = s.FILEARRAY_TREE[static_cast<size_t>(k - 1)];
    if (ref.offset < 0) return EMPTY_LIST_LINE;
    return std::string_view(s.TREEBLOCK.data + ref.offset, static_cast<size_t>(ref.length));
}

}  // namespace brimlow
