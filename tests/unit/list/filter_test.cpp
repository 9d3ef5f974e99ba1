// The filter index: directory and tree lines by whole-line wildcard match; the hex view's
// fast block scan held against the record-by-record procedure, pairs and Esc stops included.
#include "list/filter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "console/system.h"
#include "list/build.h"
#include "match/literal_scan.h"
#include "match/search_exact.h"
#include "list/view.h"
#include "match/match.h"
#include "tests/unit/scan/stop_at.h"

namespace brimlow {
namespace {

// ---- the record-by-record procedure, written out plainly ----

// The upper-cased, NUL-cleaned record n (1-based) of `file`; bytes past its end read as 0.
std::string record_of(const std::string& file, int64_t n) {
    std::string r(64, '\0');
    for (int64_t k = 0; k < 64; ++k) {
        const int64_t at = (n - 1) * 64 + k;
        if (at < static_cast<int64_t>(file.size()))
            r[static_cast<size_t>(k)] = file[static_cast<size_t>(at)];
    }
    UCASE_XMM_inplace_NULL2SPC(r.data(), 64);
    return r;
}

// Records 1..records tested one by one; `esc_after` > 0 stops after that record.
std::vector<int64_t> reference(const std::string& file, int64_t records, std::string pattern,
                               int64_t esc_after = 0) {
    for (char& c : pattern)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    const int64_t flag = wildcard_positions(pattern);
    const std::string needle = pattern + '\0';
    std::vector<int64_t> index;
    auto append = [&](int64_t i) {
        if (index.empty() || index.back() != i) index.push_back(i);
    };
    for (int64_t i = 1; i <= records; ++i) {
        const std::string haystack = record_of(file, i) + '\0';
        if (EXACTANDWILDCARDUNDERONEROOF(flag, needle, haystack) == 1) {
            append(i);
        } else if (i < records) {
            const std::string haystack2 = record_of(file, i + 1) + '\0';
            if (EXACTANDWILDCARDUNDERONEROOF(flag, needle, haystack2) != 1) {
                const std::string duo = record_of(file, i) + record_of(file, i + 1) + '\0';
                if (EXACTANDWILDCARDUNDERONEROOF(flag, needle, duo) == 1) {
                    append(i);
                    append(i + 1);
                }
            }
        }
        if (i == esc_after) break;
    }
    return index;
}

// A progress that asks for a look every `step` records and stops the work after record
// `stop_after` (0: never); it keeps the counts it looked at.
class Stepping final : public scan::Progress {
  public:
    Stepping(int64_t step, int64_t stop_after) : step_(step), stop_after_(stop_after) {
        next_look_ = due_after(0);
    }
    std::vector<int64_t> looks;

  private:
    int64_t due_after(int64_t done) const {
        const int64_t next = done + step_;
        return stop_after_ > done ? std::min(next, stop_after_) : next;
    }
    bool look(int64_t done) override {
        looks.push_back(done);
        next_look_ = due_after(done);
        return stop_after_ == 0 || done < stop_after_;
    }
    int64_t step_, stop_after_;
};

// The fast index over an in-memory file, stopped after record `esc_after` (0: never), with a
// look due every `step` records; `looks` gets the counts looked at.
std::vector<int64_t> fast(const std::string& file, int64_t records, const std::string& pattern,
                          int64_t esc_after = 0, int64_t step = 8192,
                          std::vector<int64_t>* looks = nullptr) {
    Stepping progress(step, esc_after);
    auto read = [&](int64_t first, int64_t count, char* dst) {
        for (int64_t k = 0; k < count * 64; ++k) {
            const int64_t at = (first - 1) * 64 + k;
            dst[k] = at < static_cast<int64_t>(file.size()) ? file[static_cast<size_t>(at)] : '\0';
        }
    };
    std::vector<int64_t> index = hex_filter_index(records, pattern, read, progress);
    // Every record decided is told, and none after the stop.
    EXPECT_EQ(progress.told(), esc_after == 0 || esc_after > records ? records : esc_after);
    if (looks) *looks = progress.looks;
    return index;
}

int64_t records_of(const std::string& file) {
    const int64_t n = static_cast<int64_t>(file.size()) / 64 + (file.size() % 64 != 0 ? 1 : 0);
    return n == 0 ? 1 : n;
}

// Random bytes with words planted at random places (also across record and block borders).
std::string make_file(size_t size, uint32_t seed, const std::vector<std::string>& words,
                      int plants) {
    std::mt19937 rng(seed);
    std::string file(size, '\0');
    for (char& c : file) c = static_cast<char>(rng() & 0xFF);
    for (int k = 0; k < plants; ++k) {
        const std::string& w = words[rng() % words.size()];
        if (w.size() >= size) continue;
        size_t at = rng() % (size - w.size());
        if (k % 3 == 0) at = (at / 64) * 64 + 64 - w.size() / 2;  // straddle a border
        if (at + w.size() > size) continue;
        file.replace(at, w.size(), w);
    }
    return file;
}

TEST(HexFilter, PairAcrossNeighbouringRecords) {
    // Record 2 ends in "el", record 3 starts with "F": both records are taken; record 5
    // holds "ELF" itself; record 7 ends in "EL" but record 8 holds "ELF" alone, so only 8.
    std::string file(10 * 64, '.');
    file.replace(2 * 64 - 2, 3, "elF");
    file.replace(4 * 64 + 10, 3, "ELF");
    file.replace(7 * 64 - 2, 2, "EL");
    file[7 * 64] = 'F';
    file.replace(7 * 64 + 20, 3, "elf");
    const std::vector<int64_t> want = {2, 3, 5, 8};
    EXPECT_EQ(reference(file, 10, "ELF"), want);
    EXPECT_EQ(fast(file, 10, "ELF"), want);
    EXPECT_EQ(fast(file, 10, "elf"), want);
}

TEST(HexFilter, SpaceMatchesNulBytesAndTheTailPastTheEnd) {
    std::string file(64 * 3, 'x');
    file[70] = '\0';  // record 2 holds a NUL
    file += "abc";    // record 4: 3 bytes, then the end of the file
    EXPECT_EQ(fast(file, 4, " "), (std::vector<int64_t>{2, 4}));
    EXPECT_EQ(fast(file, 4, "C "), (std::vector<int64_t>{4}));
    EXPECT_EQ(fast(file, 4, "C "), reference(file, 4, "C "));
}

TEST(HexFilter, BlockScanEqualsRecordByRecordOnRandomFiles) {
    // Files over three blocks, so block borders, the one-record look-ahead and the last short
    // record are all crossed; literals of 1 to 84 bytes and patterns with wildcards.
    const std::vector<std::string> words = {"ELF",
                                            "el",
                                            "Q",
                                            "abcdefgh",
                                            "  ",
                                            std::string(70, 'z'),
                                            "\x7f"
                                            "E"};
    const std::string file = make_file(3 * 640000 + 1000, 7, words, 4000);
    const int64_t records = records_of(file);
    const std::vector<std::string> patterns = {
        "ELF", "el", "Q", "ABCDEFGH", "  ", std::string(70, 'Z'), std::string(84, 'z'),
        "\x7f"
        "e",
        "*ELF*", "EL*", "#*ABCDEFGH*", std::string(84, '*'), std::string(84, '#'),
        // Not `"*" + std::string(...)`: GCC 12 misreads that at -O3 (a false -Wrestrict).
        std::string(70, 'z').insert(0, 1, '*').append(1, '*'),
        // Bytes above 127: 0xE9 is what 0xC9 and 0xE9 upper-case to; nothing gives 0xC9.
        "\xE9", "\xE9\xE9", "\xC9", "A\xC9", " \xE9"};
    using literal_scan::ScanLoop;
    for (const std::string& p : patterns) {
        const std::vector<int64_t> want = reference(file, records, p);
        for (ScanLoop loop : {ScanLoop::Best, ScanLoop::Avx2, ScanLoop::Portable}) {
            literal_scan::use_scan_loop(loop);
            EXPECT_EQ(fast(file, records, p), want) << p << " loop " << static_cast<int>(loop);
        }
    }
    literal_scan::use_scan_loop(ScanLoop::Best);
}

TEST(HexFilter, AStopAfterARecordKeepsTheMatchesUpToIt) {
    const std::vector<std::string> words = {"ELF", "EL"};
    const std::string file = make_file(640000 * 2 + 500, 11, words, 3000);
    const int64_t records = records_of(file);
    // A stop at the first record, inside a run, at a look, at a block's last record (its pair
    // reaches into the next block), at the last record; looks due every 8,192 records, every
    // record, and in runs longer than a block.
    for (int64_t step : {int64_t{8192}, int64_t{1}, int64_t{25000}})
        for (int64_t esc : {int64_t{1}, int64_t{777}, int64_t{8192}, int64_t{10000},
                            int64_t{16385}, records - 1, records}) {
            EXPECT_EQ(fast(file, records, "elf", esc, step), reference(file, records, "ELF", esc))
                << esc << " every " << step;
            EXPECT_EQ(fast(file, records, "*EL*", esc, step),
                      reference(file, records, "*EL*", esc))
                << esc << " every " << step;
        }
}

TEST(HexFilter, LooksFirstBeforeTheFirstRecordThenWhereTheyAreDue) {
    const std::string file(64 * 20000, 'a');
    std::vector<int64_t> looks;
    EXPECT_EQ(fast(file, 20000, "A", 0, 8192, &looks).size(), 20000u);
    EXPECT_EQ(looks, (std::vector<int64_t>{0, 8192, 16384}));
    // Looks due across a block's end and at the last record.
    fast(file, 20000, "A", 0, 6000, &looks);
    EXPECT_EQ(looks, (std::vector<int64_t>{0, 6000, 12000, 18000}));
    fast(file, 20000, "A", 0, 10000, &looks);
    EXPECT_EQ(looks, (std::vector<int64_t>{0, 10000, 20000}));
}

TEST(HexFilter, FileThatShrinksWhileFilteredReadsAsZeros) {
    // Three blocks of 'x' records; while the second block is being decided the file is cut
    // to 100 KB: the third block then reads as NUL bytes (spaces once upper-cased).
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("brimlow-shrink-" + std::to_string(getpid()));
    const int64_t records = 25000;
    for (const char* pattern : {"X", " "}) {
        std::ofstream(path, std::ios::binary)
            << std::string(static_cast<size_t>(records * 64), 'x');
        const int32_t file = console::OpenBinary(path.string());
        ASSERT_GT(file, 0);
        // Cut while the second block is decided: at the look due at record 15,000.
        class CutAt15000 final : public scan::Progress {
          public:
            explicit CutAt15000(const std::filesystem::path& path) : path_(path) {
                next_look_ = 15000;
            }

          private:
            bool look(int64_t done) override {
                if (done == 15000) std::filesystem::resize_file(path_, 100 * 1024);
                next_look_ = done < 15000 ? 15000 : std::numeric_limits<int64_t>::max();
                return true;
            }
            std::filesystem::path path_;
        } progress(path);
        const std::vector<int64_t> index = hex_filter_index(
            records, pattern,
            [file](int64_t first, int64_t count, char* dst) {
                console::ReadAt(file, (first - 1) * 64, dst, count * 64);
            },
            progress);
        console::CloseFile(file);
        std::vector<int64_t> want;
        for (int64_t i = 1; i <= records; ++i)
            if ((i <= 20000) == (std::string(pattern) == "X")) want.push_back(i);
        EXPECT_EQ(index, want) << pattern;
    }
    std::filesystem::remove(path);
}

// ---- directory and tree lines ----

TEST(LineFilter, WholeLineMatchOfDirectoryAndTreeLines) {
    State s;
    s.FILEARRAY = {"abc", "xABCy", "ABC", "", "abcd"};
    s.FILECOUNT_DIR = 5;
    struct Case {
        const char* pattern;
        std::vector<int64_t> want;
    } cases[] = {
        {"abc", {1, 3}}, {"*abc*", {1, 2, 3, 5}}, {"*", {1, 2, 3, 4, 5}}, {"#", {}}, {"abc#", {5}}};
    for (const Case& c : cases) {
        EXPECT_EQ(filter_directory_index(s, c.pattern), static_cast<int64_t>(c.want.size()));
        EXPECT_EQ(s.FILEARRAY_FILTERFASTER, c.want) << c.pattern;
    }
    // The filtered view reads line n of the index from the full view.
    s.FILTER_APPLY_FLAG = 1;
    filter_directory_index(s, "*abc*");
    s.FILECOUNT_FILTER = 4;
    EXPECT_EQ(line_count_in_view(s), 4);
    EXPECT_EQ(line_in_view(s, 2), "xABCy");
    EXPECT_EQ(line_in_view(s, 4), "abcd");
    EXPECT_EQ(line_in_view(s, 5), "");  // past the index: empty, never read out of bounds
    s.FILECOUNT_FILTER = 9;             // a count the index does not back
    EXPECT_EQ(line_count_in_view(s), 4);

    // Tree lines: each ends with its NUL in the block.
    const std::string block =
        std::string("a/IMG.JPG") + '\0' + "b/x.jpg.txt" + '\0' + "c/y.jpg" + '\0';
    std::vector<char> storage(block.begin(), block.end());
    s.TREEBLOCK = {storage.data(), static_cast<int64_t>(storage.size())};
    s.TREEBLOCK_USED = static_cast<int64_t>(storage.size());
    build_tree_list(s);
    s.mode = ViewMode(Mode::TreeFile);
    EXPECT_EQ(filter_tree_index(s, "*.JPG"), 2);
    EXPECT_EQ(s.FILEARRAY_FILTERFASTER, (std::vector<int64_t>{1, 3}));
    EXPECT_EQ(FILEARRAY_FILTERFUNCTION(s, 2), std::string_view("c/y.jpg\0", 8));
    // The one line of an empty tree has no NUL of its own.
    s.TREEBLOCK_USED = 0;
    build_tree_list(s);
    EXPECT_EQ(filter_tree_index(s, "*empty*"), 1);
    s.TREEBLOCK = {};
}

// Stopped at any line, the lists' filters leave the index as it was and say so.
TEST(FilterIndex, AStoppedFilterLeavesTheIndexAsItWas) {
    State s;
    for (int i = 0; i < 50; ++i) s.FILEARRAY.push_back("entry " + std::to_string(i) + ".jpg");
    s.FILECOUNT_DIR = 50;
    std::string block;
    for (int i = 0; i < 50; ++i) block += "tree/" + std::to_string(i) + ".jpg" + '\0';
    std::vector<char> storage(block.begin(), block.end());
    s.TREEBLOCK = {storage.data(), static_cast<int64_t>(storage.size())};
    s.TREEBLOCK_USED = static_cast<int64_t>(storage.size());
    build_tree_list(s);
    const std::vector<int64_t> earlier = {2, 3, 5};
    for (int64_t at : {1, 25, 50}) {
        s.FILEARRAY_FILTERFASTER = earlier;
        scan_test::StopAt stop_directory(at), stop_tree(at);
        EXPECT_EQ(filter_directory_index(s, "*.JPG", stop_directory), -1) << at;
        EXPECT_EQ(s.FILEARRAY_FILTERFASTER, earlier) << at;
        EXPECT_EQ(filter_tree_index(s, "*.JPG", stop_tree), -1) << at;
        EXPECT_EQ(s.FILEARRAY_FILTERFASTER, earlier) << at;
    }
    scan_test::StopAt watch;
    EXPECT_EQ(filter_tree_index(s, "*.JPG", watch), 50);
    EXPECT_EQ(watch.looks.back(), 50);
    s.TREEBLOCK = {};
}

}  // namespace
}  // namespace brimlow
