#include "list/filter.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "list/build.h"
#include "match/search_exact.h"
#include "list/view.h"
#include "match/literal_scan.h"
#include "match/match.h"

namespace brimlow {

namespace {

using literal_scan::find_all;
using literal_scan::FoldedNeedle;

// Appends a line number unless it is already the last entry, so every line occurs once.
inline void append(std::vector<int64_t>& index, int64_t line) {
    if (index.empty() || index.back() != line) index.push_back(line);
}

// ---- the hex-view filter, one block of records at a time ----

// What the tests of one block found: single[r] for record r of the block (0-based, one more
// than the block's records: the first record of the next block), pair[r] for records r and
// r + 1 joined; `marked` lists, in ascending order, the records with either set.
struct BlockTests {
    std::vector<uint8_t> single, pair;
    std::vector<int64_t> marked;

    void mark(int64_t r) {
        if (marked.empty() || marked.back() != r) marked.push_back(r);
    }
    void clear() {
        for (int64_t r : marked) single[static_cast<size_t>(r)] = pair[static_cast<size_t>(r)] = 0;
        marked.clear();
    }
};

// Literal patterns: one scan of the raw block. A hit inside one record makes that record
// match; a hit that starts in record r and ends in record r + 1 makes the pair match (with
// neither record matching alone it is the only way the pair can match). Hits over three
// records fit no test.
void literal_tests(const unsigned char* block, int64_t have, const FoldedNeedle& needle,
                   BlockTests& t) {
    const int64_t n = static_cast<int64_t>(needle.bytes.size());
    find_all(block, have * HEX_RECORD_BYTES, needle, [&](int64_t p) {
        const int64_t r1 = p / HEX_RECORD_BYTES, r2 = (p + n - 1) / HEX_RECORD_BYTES;
        if (r1 == r2) {
            t.single[static_cast<size_t>(r1)] = 1;
            t.mark(r1);
        } else if (r2 == r1 + 1) {
            t.pair[static_cast<size_t>(r1)] = 1;
            t.mark(r1);
        }
    });
}

// Wildcard patterns: the block upper-cased, each record matched alone; pairs only where the
// record and its successor both fail alone, matched as the 128 bytes joined.
void wildcard_tests(char* block, int64_t have, int64_t count, int64_t flag,
                    std::string_view needle_nul, BlockTests& t) {
    UCASE_XMM_inplace_NULL2SPC(block, have * HEX_RECORD_BYTES);
    char one[HEX_RECORD_BYTES + 1], two[2 * HEX_RECORD_BYTES + 1];
    one[HEX_RECORD_BYTES] = '\0';
    two[2 * HEX_RECORD_BYTES] = '\0';
    for (int64_t r = 0; r < have; ++r) {
        std::memcpy(one, block + r * HEX_RECORD_BYTES, HEX_RECORD_BYTES);
        if (EXACTANDWILDCARDUNDERONEROOF(flag, needle_nul, std::string_view(one, sizeof one)) == 1)
            t.single[static_cast<size_t>(r)] = 1;
    }
    for (int64_t r = 0; r < have; ++r) {
        if (t.single[static_cast<size_t>(r)] != 0) {
            t.mark(r);
            continue;
        }
        if (r >= count || r + 1 >= have || t.single[static_cast<size_t>(r + 1)] != 0) continue;
        std::memcpy(two, block + r * HEX_RECORD_BYTES, 2 * HEX_RECORD_BYTES);
        if (EXACTANDWILDCARDUNDERONEROOF(flag, needle_nul, std::string_view(two, sizeof two)) ==
            1) {
            t.pair[static_cast<size_t>(r)] = 1;
            t.mark(r);
        }
    }
}

// Appends the decisions for records from .. to (1-based) of a block that starts at `first`,
// visiting only its marked records from `cursor` on (advanced past `to`).
void take_decisions(const BlockTests& t, int64_t first, int64_t to, int64_t records, size_t& cursor,
                    std::vector<int64_t>& index) {
    for (; cursor < t.marked.size() && first + t.marked[cursor] <= to; ++cursor) {
        const int64_t i = first + t.marked[cursor];
        const size_t r = static_cast<size_t>(t.marked[cursor]);
        if (t.single[r] != 0) {
            append(index, i);
        } else if (i < records && t.single[r + 1] == 0 && t.pair[r] != 0) {
            append(index, i);
            append(index, i + 1);
        }
    }
}

}  // namespace

int64_t wildcard_positions(std::string_view pattern) {
    const size_t star = pattern.find('*'), hash = pattern.find('#');
    return (star == std::string_view::npos ? 0 : static_cast<int64_t>(star) + 1) +
           (hash == std::string_view::npos ? 0 : static_cast<int64_t>(hash) + 1);
}

int64_t filter_directory_index(State& s, const std::string& pattern, scan::Progress& progress) {
    std::vector<int64_t> index;
    const int64_t lines =
        std::min<int64_t>(s.FILECOUNT_DIR, static_cast<int64_t>(s.FILEARRAY.size()));
    for (int64_t i = 1; i <= lines; ++i) {
        if (Mirovka_Wildcard_CaseInsensitive(pattern.c_str(),
                                             s.FILEARRAY[static_cast<size_t>(i - 1)].c_str()) != 0)
            append(index, i);
        if (!progress.at(i)) return -1;
    }
    s.FILEARRAY_FILTERFASTER = std::move(index);
    return static_cast<int64_t>(s.FILEARRAY_FILTERFASTER.size());
}

int64_t filter_tree_index(State& s, const std::string& pattern, scan::Progress& progress) {
    std::vector<int64_t> index;
    const int64_t lines =
        std::min<int64_t>(s.FILECOUNT_TREE, static_cast<int64_t>(s.FILEARRAY_TREE.size()));
    for (int64_t i = 1; i <= lines; ++i) {
        const LineRef& ref = s.FILEARRAY_TREE[static_cast<size_t>(i - 1)];
        // A tree line ends with its NUL inside the block; the one line of an empty tree has
        // none, so it is matched from a copy.
        const bool in_block = ref.offset >= 0 && ref.length > 0 &&
                              ref.offset + ref.length <= s.TREEBLOCK_USED &&
                              s.TREEBLOCK.data[ref.offset + ref.length - 1] == '\0';
        const std::string copy = in_block ? std::string() : std::string(tree_line(s, i));
        const char* text = in_block ? s.TREEBLOCK.data + ref.offset : copy.c_str();
        if (Mirovka_Wildcard_CaseInsensitive(pattern.c_str(), text) != 0) append(index, i);
        if (!progress.at(i)) return -1;
    }
    s.FILEARRAY_FILTERFASTER = std::move(index);
    return static_cast<int64_t>(s.FILEARRAY_FILTERFASTER.size());
}

std::vector<int64_t> hex_filter_index(int64_t records, std::string_view pattern,
                                      const HexRecordReader& read, scan::Progress& progress) {
    std::vector<int64_t> index;
    if (records < 1 || pattern.empty()) return index;
    // The pattern upper-cased (ASCII letters only), as the records are.
    std::string needle(pattern);
    for (char& c : needle)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
    const int64_t flag = wildcard_positions(needle);
    const std::string needle_nul = needle + '\0';

    const FoldedNeedle folded(needle);

    // One block plus the first record of the next, for the pair test of the block's last.
    std::vector<char> block(static_cast<size_t>((HEX_CACHE_RECORDS + 1) * HEX_RECORD_BYTES));
    BlockTests tests;
    tests.single.assign(static_cast<size_t>(HEX_CACHE_RECORDS + 1), 0);
    tests.pair.assign(static_cast<size_t>(HEX_CACHE_RECORDS + 1), 0);

    if (!progress.look_now(0)) return index;
    for (int64_t first = 1; first <= records; first += HEX_CACHE_RECORDS) {
        const int64_t count = std::min(HEX_CACHE_RECORDS, records - first + 1);
        const int64_t have = count + (first + count <= records ? 1 : 0);
        read(first, have, block.data());
        tests.clear();
        if (flag != 0)
            wildcard_tests(block.data(), have, count, flag, needle_nul, tests);
        else
            literal_tests(reinterpret_cast<const unsigned char*>(block.data()), have, folded,
                          tests);

        // The block's decisions in runs that end at the block's end or where a look is due.
        const int64_t last = first + count - 1;
        size_t cursor = 0;
        for (int64_t i = first; i <= last;) {
            const int64_t run_end = std::clamp(progress.due(), i, last);
            take_decisions(tests, first, run_end, records, cursor, index);
            if (!progress.at(run_end)) return index;
            i = run_end + 1;
        }
    }
    return index;
}

std::string_view FILEARRAY_FILTERFUNCTION(State& s, int64_t n) {
    if (n < 1 || n > static_cast<int64_t>(s.FILEARRAY_FILTERFASTER.size())) return {};
    return full_view_line(s, s.FILEARRAY_FILTERFASTER[static_cast<size_t>(n - 1)]);
}

}  // namespace brimlow
