#include "list/filter.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "list/build.h"
#include "list/filter_detail.h"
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

// ---- finding every occurrence of a literal in raw bytes, as upper-casing would see them ----

// The upper-casing of the records (UCASE_XMM_inplace_NULL2SPC) as a table, taken from the
// routine itself so the two can never differ.
const std::array<uint8_t, 256>& fold_table() {
    static const std::array<uint8_t, 256> table = [] {
        alignas(16) char bytes[256];
        for (int b = 0; b < 256; ++b) bytes[b] = static_cast<char>(b);
        UCASE_XMM_inplace_NULL2SPC(bytes, 256);
        std::array<uint8_t, 256> t{};
        for (int b = 0; b < 256; ++b) t[static_cast<size_t>(b)] = static_cast<uint8_t>(bytes[b]);
        return t;
    }();
    return table;
}

// An upper-cased literal with, for its first and last byte, the raw bytes that upper-case to
// them (at most two each). A literal holding a byte that nothing upper-cases to never occurs.
struct FoldedNeedle {
    std::string bytes;
    uint8_t first[2] = {0, 0}, last[2] = {0, 0};
    bool possible = true;

    explicit FoldedNeedle(std::string_view upper) : bytes(upper) {
        const auto& fold = fold_table();
        auto preimages = [&](uint8_t c, uint8_t out[2]) {
            int found = 0;
            for (int b = 0; b < 256; ++b)
                if (fold[static_cast<size_t>(b)] == c)
                    out[found++ < 1 ? 0 : 1] = static_cast<uint8_t>(b);
            if (found == 1) out[1] = out[0];
            return found > 0;
        };
        for (char c : bytes) {
            bool any = false;
            for (int b = 0; b < 256 && !any; ++b)
                any = fold[static_cast<size_t>(b)] == static_cast<uint8_t>(c);
            possible = possible && any;
        }
        if (!bytes.empty() && possible) {
            preimages(static_cast<uint8_t>(bytes.front()), first);
            preimages(static_cast<uint8_t>(bytes.back()), last);
        }
    }
    // Whether raw bytes h[0, n) upper-case to the literal.
    bool matches_at(const unsigned char* h) const {
        const auto& fold = fold_table();
        for (size_t k = 0; k < bytes.size(); ++k)
            if (fold[h[k]] != static_cast<uint8_t>(bytes[k])) return false;
        return true;
    }
};

// Calls on_hit(p) for every start p of the literal inside h[0, size), in increasing order.
template <class OnHit>
void find_all_portable(const unsigned char* h, int64_t size, const FoldedNeedle& needle,
                       OnHit&& on_hit) {
    const int64_t n = static_cast<int64_t>(needle.bytes.size());
    const auto& fold = fold_table();
    const auto first = static_cast<uint8_t>(needle.bytes.front());
    for (int64_t p = 0; p + n <= size; ++p)
        if (fold[h[p]] == first && needle.matches_at(h + p)) on_hit(p);
}

#if defined(__x86_64__)
// 32 candidate starts at a time: the first and the last byte compared as vectors with both of
// their raw forms, the whole literal only where both agree.
template <class OnHit>
__attribute__((target("avx2"))) void find_all_avx2(const unsigned char* h, int64_t size,
                                                   const FoldedNeedle& needle, OnHit&& on_hit) {
    const int64_t n = static_cast<int64_t>(needle.bytes.size());
    const __m256i f0 = _mm256_set1_epi8(static_cast<char>(needle.first[0]));
    const __m256i f1 = _mm256_set1_epi8(static_cast<char>(needle.first[1]));
    const __m256i l0 = _mm256_set1_epi8(static_cast<char>(needle.last[0]));
    const __m256i l1 = _mm256_set1_epi8(static_cast<char>(needle.last[1]));
    int64_t i = 0;
    for (; i + n - 1 + 32 <= size; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + i + n - 1));
        const __m256i fa = _mm256_or_si256(_mm256_cmpeq_epi8(a, f0), _mm256_cmpeq_epi8(a, f1));
        const __m256i lb = _mm256_or_si256(_mm256_cmpeq_epi8(b, l0), _mm256_cmpeq_epi8(b, l1));
        uint32_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(fa, lb)));
        while (mask != 0) {
            const int64_t p = i + __builtin_ctz(mask);
            if (needle.matches_at(h + p)) on_hit(p);
            mask &= mask - 1;
        }
    }
    if (i < size) find_all_portable(h + i, size - i, needle, [&](int64_t p) { on_hit(i + p); });
}

// The same 64 candidate starts at a time with byte masks.
template <class OnHit>
__attribute__((target("avx512f,avx512bw"))) void find_all_avx512(const unsigned char* h,
                                                                 int64_t size,
                                                                 const FoldedNeedle& needle,
                                                                 OnHit&& on_hit) {
    const int64_t n = static_cast<int64_t>(needle.bytes.size());
    const __m512i f0 = _mm512_set1_epi8(static_cast<char>(needle.first[0]));
    const __m512i f1 = _mm512_set1_epi8(static_cast<char>(needle.first[1]));
    const __m512i l0 = _mm512_set1_epi8(static_cast<char>(needle.last[0]));
    const __m512i l1 = _mm512_set1_epi8(static_cast<char>(needle.last[1]));
    int64_t i = 0;
    for (; i + n - 1 + 64 <= size; i += 64) {
        const __m512i a = _mm512_loadu_si512(h + i);
        const __m512i b = _mm512_loadu_si512(h + i + n - 1);
        uint64_t mask = (_mm512_cmpeq_epi8_mask(a, f0) | _mm512_cmpeq_epi8_mask(a, f1)) &
                        (_mm512_cmpeq_epi8_mask(b, l0) | _mm512_cmpeq_epi8_mask(b, l1));
        while (mask != 0) {
            const int64_t p = i + __builtin_ctzll(mask);
            if (needle.matches_at(h + p)) on_hit(p);
            mask &= mask - 1;
        }
    }
    if (i < size) find_all_portable(h + i, size - i, needle, [&](int64_t p) { on_hit(i + p); });
}

bool has_avx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
bool has_avx512bw() {
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return has;
}
#endif

filter_detail::ScanLoop scan_loop = filter_detail::ScanLoop::Best;

template <class OnHit>
void find_all(const unsigned char* h, int64_t size, const FoldedNeedle& needle, OnHit&& on_hit) {
    const int64_t n = static_cast<int64_t>(needle.bytes.size());
    if (!needle.possible || n < 1 || n > size) return;
#if defined(__x86_64__)
    using filter_detail::ScanLoop;
    if (scan_loop == ScanLoop::Best && has_avx512bw())
        return find_all_avx512(h, size, needle, on_hit);
    if (scan_loop != ScanLoop::Portable && has_avx2())
        return find_all_avx2(h, size, needle, on_hit);
#endif
    find_all_portable(h, size, needle, on_hit);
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
    find_all(block, have * kHexRecordBytes, needle, [&](int64_t p) {
        const int64_t r1 = p / kHexRecordBytes, r2 = (p + n - 1) / kHexRecordBytes;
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
    UCASE_XMM_inplace_NULL2SPC(block, have * kHexRecordBytes);
    char one[kHexRecordBytes + 1], two[2 * kHexRecordBytes + 1];
    one[kHexRecordBytes] = '\0';
    two[2 * kHexRecordBytes] = '\0';
    for (int64_t r = 0; r < have; ++r) {
        std::memcpy(one, block + r * kHexRecordBytes, kHexRecordBytes);
        if (EXACTANDWILDCARDUNDERONEROOF(flag, needle_nul, std::string_view(one, sizeof one)) == 1)
            t.single[static_cast<size_t>(r)] = 1;
    }
    for (int64_t r = 0; r < have; ++r) {
        if (t.single[static_cast<size_t>(r)] != 0) {
            t.mark(r);
            continue;
        }
        if (r >= count || r + 1 >= have || t.single[static_cast<size_t>(r + 1)] != 0) continue;
        std::memcpy(two, block + r * kHexRecordBytes, 2 * kHexRecordBytes);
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

void filter_detail::use_scan_loop(ScanLoop loop) {
    scan_loop = loop;
}

int64_t wildcard_positions(std::string_view pattern) {
    const size_t star = pattern.find('*'), hash = pattern.find('#');
    return (star == std::string_view::npos ? 0 : static_cast<int64_t>(star) + 1) +
           (hash == std::string_view::npos ? 0 : static_cast<int64_t>(hash) + 1);
}

int64_t filter_directory_index(State& s, const std::string& pattern) {
    std::vector<int64_t>& index = s.FILEARRAY_FILTERFASTER;
    index.clear();
    const int64_t lines =
        std::min<int64_t>(s.FILECOUNT_DIR, static_cast<int64_t>(s.FILEARRAY.size()));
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

    const FoldedNeedle folded(needle);

    // One block plus the first record of the next, for the pair test of the block's last.
    std::vector<char> block(static_cast<size_t>((kHexFilterBlockRecords + 1) * kHexRecordBytes));
    BlockTests tests;
    tests.single.assign(static_cast<size_t>(kHexFilterBlockRecords + 1), 0);
    tests.pair.assign(static_cast<size_t>(kHexFilterBlockRecords + 1), 0);

    for (int64_t first = 1; first <= records; first += kHexFilterBlockRecords) {
        const int64_t count = std::min(kHexFilterBlockRecords, records - first + 1);
        const int64_t have = count + (first + count <= records ? 1 : 0);
        read(first, have, block.data());
        tests.clear();
        if (flag != 0)
            wildcard_tests(block.data(), have, count, flag, needle_nul, tests);
        else
            literal_tests(reinterpret_cast<const unsigned char*>(block.data()), have, folded,
                          tests);

        // One typed key per record, progress after every 8,192nd: in runs that end at the
        // block's end or at the next multiple of 8,192.
        const int64_t last = first + count - 1;
        size_t cursor = 0;
        for (int64_t i = first; i <= last;) {
            const int64_t run_end =
                std::min(last, (i + kFilterProgressRecords - 1) / kFilterProgressRecords *
                                   kFilterProgressRecords);
            const int64_t esc = control.poll_keys(run_end - i + 1);
            if (esc > 0) {
                take_decisions(tests, first, i + esc - 1, records, cursor, index);
                return index;
            }
            take_decisions(tests, first, run_end, records, cursor, index);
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
