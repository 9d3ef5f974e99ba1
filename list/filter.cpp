#include "list/filter.h"

#include <algorithm>
#include <cstring>

#include "list/build.h"
#include "list/search_exact.h"
#include "list/view.h"
#include "match/match.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace brimlow {

namespace {

// Appends a line number unless it is already the last entry, so every line occurs once.
inline void append(std::vector<int64_t>& index, int64_t line) {
    if (index.empty() || index.back() != line) index.push_back(line);
}

// ---- finding every occurrence of a literal in a block ----

// Calls on_hit(p) for every start p of `needle` inside h[0, size), in increasing order.
template <class OnHit>
void find_all_portable(const unsigned char* h, int64_t size, const unsigned char* needle,
                       int64_t n, OnHit&& on_hit) {
    for (int64_t p = 0; p + n <= size;) {
        const void* at = std::memchr(h + p, needle[0], static_cast<size_t>(size - n - p + 1));
        if (at == nullptr) return;
        p = static_cast<const unsigned char*>(at) - h;
        if (std::memcmp(h + p + 1, needle + 1, static_cast<size_t>(n - 1)) == 0) on_hit(p);
        ++p;
    }
}

#if defined(__x86_64__)
// 32 candidate starts at a time: the first and the last needle byte compared as vectors, the
// bytes between only where both agree.
template <class OnHit>
__attribute__((target("avx2"))) void find_all_avx2(const unsigned char* h, int64_t size,
                                                   const unsigned char* needle, int64_t n,
                                                   OnHit&& on_hit) {
    const __m256i first = _mm256_set1_epi8(static_cast<char>(needle[0]));
    const __m256i last = _mm256_set1_epi8(static_cast<char>(needle[n - 1]));
    int64_t i = 0;
    for (; i + n - 1 + 32 <= size; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + i + n - 1));
        uint32_t mask = static_cast<uint32_t>(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, first),
                                                  _mm256_cmpeq_epi8(b, last))));
        while (mask != 0) {
            const int64_t p = i + __builtin_ctz(mask);
            if (n <= 2 || std::memcmp(h + p + 1, needle + 1, static_cast<size_t>(n - 2)) == 0)
                on_hit(p);
            mask &= mask - 1;
        }
    }
    if (i < size)
        find_all_portable(h + i, size - i, needle, n, [&](int64_t p) { on_hit(i + p); });
}

bool has_avx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

template <class OnHit>
void find_all(const unsigned char* h, int64_t size, const unsigned char* needle, int64_t n,
              OnHit&& on_hit) {
    if (n < 1 || n > size) return;
#if defined(__x86_64__)
    if (has_avx2()) return find_all_avx2(h, size, needle, n, on_hit);
#endif
    find_all_portable(h, size, needle, n, on_hit);
}

// ---- the hex-view filter, one block of records at a time ----

// What the tests of one block found: single[r] for record r of the block (0-based, one more
// than the block's records: the first record of the next block), pair[r] for records r and
// r + 1 joined.
struct BlockTests {
    std::vector<uint8_t> single, pair;
};

// Literal patterns: one scan of the block. A hit inside one record makes that record match;
// a hit that starts in record r and ends in record r + 1 makes the pair match (with neither
// record matching alone it is the only way the pair can match). Hits over three records fit
// no test.
void literal_tests(const unsigned char* block, int64_t have, std::string_view needle,
                   BlockTests& t) {
    const int64_t n = static_cast<int64_t>(needle.size());
    find_all(block, have * kHexRecordBytes, reinterpret_cast<const unsigned char*>(needle.data()),
             n, [&](int64_t p) {
                 const int64_t r1 = p / kHexRecordBytes, r2 = (p + n - 1) / kHexRecordBytes;
                 if (r1 == r2)
                     t.single[static_cast<size_t>(r1)] = 1;
                 else if (r2 == r1 + 1)
                     t.pair[static_cast<size_t>(r1)] = 1;
             });
}

// Wildcard patterns: each record matched alone; pairs only where the record and its
// successor both fail alone, matched as the 128 bytes joined.
void wildcard_tests(const char* block, int64_t have, int64_t count, int64_t flag,
                    std::string_view needle_nul, BlockTests& t) {
    char one[kHexRecordBytes + 1], two[2 * kHexRecordBytes + 1];
    one[kHexRecordBytes] = '\0';
    two[2 * kHexRecordBytes] = '\0';
    for (int64_t r = 0; r < have; ++r) {
        std::memcpy(one, block + r * kHexRecordBytes, kHexRecordBytes);
        t.single[static_cast<size_t>(r)] = static_cast<uint8_t>(
            EXACTANDWILDCARDUNDERONEROOF(flag, needle_nul, std::string_view(one, sizeof one)));
    }
    for (int64_t r = 0; r < count && r + 1 < have; ++r) {
        if (t.single[static_cast<size_t>(r)] != 0 || t.single[static_cast<size_t>(r + 1)] != 0)
            continue;
        std::memcpy(two, block + r * kHexRecordBytes, 2 * kHexRecordBytes);
        t.pair[static_cast<size_t>(r)] = static_cast<uint8_t>(
            EXACTANDWILDCARDUNDERONEROOF(flag, needle_nul, std::string_view(two, sizeof two)));
    }
}

// Appends the decisions for records from .. to (1-based) of a block that starts at `first`.
void take_decisions(const BlockTests& t, int64_t first, int64_t from, int64_t to,
                    int64_t records, std::vector<int64_t>& index) {
    for (int64_t i = from; i <= to; ++i) {
        const size_t r = static_cast<size_t>(i - first);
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

int64_t filter_directory_index(State& s, const std::string& pattern) {
    std::vector<int64_t>& index = s.FILEARRAY_FILTERFASTER;
    index.clear();
    const int64_t lines = std::min<int64_t>(s.FILECOUNT_DIR, static_cast<int64_t>(s.FILEARRAY.size()));
    for (int64_t i = 1; i <= lines; ++i) {
        if (Mirovka_Wildcard_CaseInsensitive(pattern.c_str(),
                                             s.FILEARRAY[static_cast<size_t>(i - 1)].c_str()) != 0)
            append(index, i);
    }
    return static_cast<int64_t>(index.size());
}

int64_t filter_tree_index(State& s, const std::string& pattern) {
    std::vector<int64_t>& index = s.FILEARRAY_FILTERFASTER;
    index.clear();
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
    }
    return static_cast<int64_t>(index.size());
}

std::vector<int64_t> hex_filter_index(int64_t records, std::string_view pattern,
                                      const HexRecordReader& read,
                                      const HexFilterControl& control) {
    std::vector<int64_t> index;
    if (records < 1 || pattern.empty()) return index;
    // The pattern upper-cased (ASCII letters only), as the records are.
    std::string needle(pattern);
    for (char& c : needle)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
    const int64_t flag = wildcard_positions(needle);
    const std::string needle_nul = needle + '\0';

    // One block plus the first record of the next, for the pair test of the block's last.
    std::vector<char> block(static_cast<size_t>((kHexFilterBlockRecords + 1) * kHexRecordBytes));
    BlockTests tests;
    tests.single.resize(static_cast<size_t>(kHexFilterBlockRecords + 1));
    tests.pair.resize(static_cast<size_t>(kHexFilterBlockRecords + 1));

    for (int64_t first = 1; first <= records; first += kHexFilterBlockRecords) {
        const int64_t count = std::min(kHexFilterBlockRecords, records - first + 1);
        const int64_t have = count + (first + count <= records ? 1 : 0);
        read(first, have, block.data());
        UCASE_XMM_inplace_NULL2SPC(block.data(), have * kHexRecordBytes);
        std::fill(tests.single.begin(), tests.single.end(), 0);
        std::fill(tests.pair.begin(), tests.pair.end(), 0);
        if (flag != 0)
            wildcard_tests(block.data(), have, count, flag, needle_nul, tests);
        else
            literal_tests(reinterpret_cast<const unsigned char*>(block.data()), have, needle, tests);

        // One typed key per record, progress after every 8,192nd: in runs that end at the
        // block's end or at the next multiple of 8,192.
        const int64_t last = first + count - 1;
        for (int64_t i = first; i <= last;) {
            const int64_t run_end = std::min(
                last, (i + kFilterProgressRecords - 1) / kFilterProgressRecords * kFilterProgressRecords);
            const int64_t esc = control.poll_keys(run_end - i + 1);
            if (esc > 0) {
                take_decisions(tests, first, i, i + esc - 1, records, index);
                return index;
            }
            take_decisions(tests, first, i, run_end, records, index);
            if (run_end % kFilterProgressRecords == 0) control.progress(run_end, records);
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
